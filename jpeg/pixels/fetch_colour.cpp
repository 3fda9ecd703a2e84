#include <cstring>

#include "context/encode_status.h"
#include "pixels/colour_conversion.h"
#include "pixels/fetch_mcu.h"
#include "pixels/mcu_placement.h"
#include "pixels/whole_mcu.h"

namespace quarnel {

namespace {

// One pixel's channels, each 0..255.
struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

// The low 5-bit field of value as a channel value.
inline uint8_t Channel5(uint32_t value) {
    return static_cast<uint8_t>((value & 0x1F) << 3);
}

// 16-bit pixels hold three 5-bit fields; a field becomes a channel by *8, so
// the brightest white is 248. Bit 15 is ignored.
struct Rgb16 {
    static constexpr uint32_t kBytesPerPixel = 2;
    static Rgb Extract(const uint8_t* pixel) {
        const uint32_t value = pixel[0] | (uint32_t{pixel[1]} << 8);
        return {Channel5(value), Channel5(value >> 5), Channel5(value >> 10)};
    }
};

struct Bgr16 {
    static constexpr uint32_t kBytesPerPixel = 2;
    static Rgb Extract(const uint8_t* pixel) {
        const uint32_t value = pixel[0] | (uint32_t{pixel[1]} << 8);
        return {Channel5(value >> 10), Channel5(value >> 5), Channel5(value)};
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

// The channel values of an MCU's pixels, in the layout of the sample planes.
struct ChannelPlanes {
    uint8_t r[256];
    uint8_t g[256];
    uint8_t b[256];
};

// Takes `count` pixels from `pixel` on apart into entries 0..count-1 of the lines.
template <typename Format>
inline void ExtractPixels(const uint8_t* pixel, uint32_t count, uint8_t* r, uint8_t* g,
                          uint8_t* b) {
    for (uint32_t x = 0; x < count; ++x, pixel += Format::kBytesPerPixel) {
        const Rgb rgb = Format::Extract(pixel);
        r[x] = rgb.r;
        g[x] = rgb.g;
        b[x] = rgb.b;
    }
}

// One body for the six colour formats and both MCU widths; format and width
// are template arguments, so no pixel ever tests them. The MCU's pixels are
// first taken apart into channel planes, line by line, and then converted
// in one loop over all of them, which runs in vector lanes: converting each
// line as soon as it is taken apart would load the channels right after
// storing them, before the stores complete.
template <typename Format, uint32_t McuWidth>
int FetchMcuColourOfWidth(EncoderContext* context, McuBuffer* mcu) {
    constexpr uint32_t kBytesPerPixel = Format::kBytesPerPixel;
    McuPlacement placement;
    if (!PlaceMcu(context, kBytesPerPixel, &placement)) {
        return 0;
    }
    const uint32_t mcuHeight = context->mcuHeight;
    const uint32_t realCount = placement.realCount;
    PrefetchRasterLines(context, placement.firstLineStart,
                        placement.rowsLeft < mcuHeight ? placement.rowsLeft : mcuHeight);

    ChannelPlanes channels;
    for (uint32_t i = 0; i < mcuHeight; ++i) {
        uint8_t* lineR = channels.r + i * McuWidth;
        uint8_t* lineG = channels.g + i * McuWidth;
        uint8_t* lineB = channels.b + i * McuWidth;
        if (i >= placement.rowsLeft) {
            // Below the image: repeat the bottom row, its right edge included.
            std::memcpy(lineR, lineR - McuWidth, McuWidth);
            std::memcpy(lineG, lineG - McuWidth, McuWidth);
            std::memcpy(lineB, lineB - McuWidth, McuWidth);
            continue;
        }
        // The line's end is tested before any of its bytes is read, the top
        // line first, so nothing outside the window is read.
        const uint64_t lineStart = LineBelow(context, placement.firstLineStart, i);
        const uint64_t lineBytes = uint64_t{realCount} * kBytesPerPixel;
        if (lineStart > context->rasterSize || context->rasterSize - lineStart < lineBytes) {
            *context->status |= kStatusBufferEnd;
            return 0;
        }
        const uint8_t* pixel = context->rasterData + lineStart;
        if (realCount == McuWidth) {
            ExtractPixels<Format>(pixel, McuWidth, lineR, lineG, lineB);
            continue;
        }
        // The right edge repeats the last image column; the conversion is
        // per pixel, so repeating its channels repeats its samples.
        ExtractPixels<Format>(pixel, realCount, lineR, lineG, lineB);
        for (uint32_t x = realCount; x < McuWidth; ++x) {
            lineR[x] = lineR[realCount - 1];
            lineG[x] = lineG[realCount - 1];
            lineB[x] = lineB[realCount - 1];
        }
    }

    uint8_t planeY[256];
    uint8_t planeCb[256];
    uint8_t planeCr[256];
    const uint32_t sampleCount = McuWidth * mcuHeight;
    for (uint32_t n = 0; n < sampleCount; ++n) {
        ConvertPixel16(channels.r[n], channels.g[n], channels.b[n], planeY + n, planeCb + n,
                       planeCr + n);
    }
    context->assembleMcu(mcu, planeY, planeCb, planeCr);
    return 1;
}

// Colour MCUs are 16 samples wide (sampling modes 0 and 1) or 8 (mode 2).
template <typename Format>
int FetchMcuColour(EncoderContext* context, McuBuffer* mcu) {
    return context->mcuWidth == 16 ? FetchMcuColourOfWidth<Format, 16>(context, mcu)
                                   : FetchMcuColourOfWidth<Format, 8>(context, mcu);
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

}  // namespace quarnel
