#include <cstring>

#include "api/encode_status.h"
#include "pixels/colour_conversion.h"
#include "pixels/fetch_mcu.h"
#include "pixels/mcu_placement.h"
#include "pixels/whole_mcu.h"

namespace {

struct Rgb {
    int32_t r;
    int32_t g;
    int32_t b;
};

// 16-bit pixels hold three 5-bit fields; a field becomes a channel by *8, so
// the brightest white is 248. Bit 15 is ignored.
struct Rgb16 {
    static constexpr uint32_t kBytesPerPixel = 2;
    static Rgb Extract(const uint8_t* pixel) {
        const uint32_t value = pixel[0] | (uint32_t{pixel[1]} << 8);
        return {int32_t((value & 0x1F) << 3), int32_t(((value >> 5) & 0x1F) << 3),
                int32_t(((value >> 10) & 0x1F) << 3)};
    }
};

struct Bgr16 {
    static constexpr uint32_t kBytesPerPixel = 2;
    static Rgb Extract(const uint8_t* pixel) {
        const uint32_t value = pixel[0] | (uint32_t{pixel[1]} << 8);
        return {int32_t(((value >> 10) & 0x1F) << 3), int32_t(((value >> 5) & 0x1F) << 3),
                int32_t((value & 0x1F) << 3)};
    }
};

template <uint32_t BytesPerPixel>
struct RedFirst {
    static constexpr uint32_t kBytesPerPixel = BytesPerPixel;
    static Rgb Extract(const uint8_t* pixel) { return {pixel[0], pixel[1], pixel[2]}; }
};

template <uint32_t BytesPerPixel>
struct BlueFirst {
    static constexpr uint32_t kBytesPerPixel = BytesPerPixel;
    static Rgb Extract(const uint8_t* pixel) { return {pixel[2], pixel[1], pixel[0]}; }
};

// One body for the six colour formats; the format is a template argument, so
// no pixel ever tests it.
template <typename Format>
int FetchMcuColour(EncoderContext* context, McuBuffer* mcu) {
    constexpr uint32_t kBytesPerPixel = Format::kBytesPerPixel;
    McuPlacement placement;
    if (!PlaceMcu(context, kBytesPerPixel, &placement)) {
        return 0;
    }
    ByteStream* source = context->source;
    const uint32_t mcuWidth = context->mcuWidth;
    const uint32_t mcuHeight = context->mcuHeight;
    const uint32_t realCount = placement.realCount;
    PrefetchRasterLines(source, placement.firstLineStart, context->rowStride,
                        placement.rowsLeft < mcuHeight ? placement.rowsLeft : mcuHeight);

    uint8_t planeY[256];
    uint8_t planeCb[256];
    uint8_t planeCr[256];
    LineChannels channels = {};
    for (uint32_t i = 0; i < mcuHeight; ++i) {
        uint8_t* lineY = planeY + i * mcuWidth;
        uint8_t* lineCb = planeCb + i * mcuWidth;
        uint8_t* lineCr = planeCr + i * mcuWidth;
        if (i >= placement.rowsLeft) {
            // Below the image: repeat the bottom row, its right edge included.
            std::memcpy(lineY, lineY - mcuWidth, mcuWidth);
            std::memcpy(lineCb, lineCb - mcuWidth, mcuWidth);
            std::memcpy(lineCr, lineCr - mcuWidth, mcuWidth);
            continue;
        }
        // The line's end is tested before any of its bytes is read, the top
        // line (highest address) first, so nothing outside the raster is read.
        const uint64_t lineStart = placement.firstLineStart - uint64_t{i} * context->rowStride;
        const uint64_t lineEnd = lineStart + uint64_t{realCount} * kBytesPerPixel;
        source->position = lineEnd > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(lineEnd);
        if (lineEnd > source->size) {
            *context->status |= kStatusBufferEnd;
            return 0;
        }
        // The line's channels first, then all 16 entries converted at once
        // (ConvertLine). Entries past realCount, and in an 8-wide MCU the 8
        // entries after the line, are written too: the right edge below and
        // the lines after this one overwrite them, and every plane has room
        // for 16 entries after its last line's start.
        const uint8_t* pixel = source->data + lineStart;
        for (uint32_t x = 0; x < realCount; ++x, pixel += kBytesPerPixel) {
            const Rgb rgb = Format::Extract(pixel);
            channels.r[x] = static_cast<uint16_t>(rgb.r);
            channels.g[x] = static_cast<uint16_t>(rgb.g);
            channels.b[x] = static_cast<uint16_t>(rgb.b);
        }
        ConvertLine(channels, lineY, lineCb, lineCr);
        // The right edge repeats the last image column, after conversion.
        for (uint32_t x = realCount; x < mcuWidth; ++x) {
            lineY[x] = lineY[realCount - 1];
            lineCb[x] = lineCb[realCount - 1];
            lineCr[x] = lineCr[realCount - 1];
        }
    }
    context->assembleMcu(mcu, planeY, planeCb, planeCr);
    return 1;
}

}  // namespace

int FetchMcuRgb16(EncoderContext* context, McuBuffer* mcu) {
    return FetchMcuColour<Rgb16>(context, mcu);
}
int FetchMcuBgr16(EncoderContext* context, McuBuffer* mcu) {
    return FetchMcuColour<Bgr16>(context, mcu);
}
int FetchMcuRgb24(EncoderContext* context, McuBuffer* mcu) {
    return FetchMcuColour<RedFirst<3>>(context, mcu);
}
int FetchMcuBgr24(EncoderContext* context, McuBuffer* mcu) {
    return FetchMcuColour<BlueFirst<3>>(context, mcu);
}
int FetchMcuRgb32(EncoderContext* context, McuBuffer* mcu) {
    return FetchMcuColour<RedFirst<4>>(context, mcu);
}
int FetchMcuBgr32(EncoderContext* context, McuBuffer* mcu) {
    return FetchMcuColour<BlueFirst<4>>(context, mcu);
}
