// An image's settings and what the encoder sets up from them: the checks of
// a request, the context, the raster window the fetch functions read, and the
// header segments from SOI to SOF0.
#pragma once

#include <cstdint>

#include "context/encoder_context.h"
#include "core/stage_choice.h"

namespace quarnel {

struct ByteStream;

// Output mode codes of the context: bit 0 set means the block coders store bytes.
constexpr uint16_t kOutputModeCount = 2;
constexpr uint16_t kOutputModeWrite = 3;

// A validated image and its settings.
struct ImageSettings {
    uint32_t width;  // 1..65535
    uint32_t height;  // 1..65535
    uint16_t bitsPerPixel;  // 8, 16, 24 or 32
    uint8_t quality;  // 1..100
    uint8_t sampling;  // QUARNEL_SAMPLING_*
};

// The first checks of a request, in this order: 0, kStatusBadDimensions for
// a side of 0 or above 65535 (the frame header holds 16-bit dimensions;
// larger images are refused rather than written as a cropped frame), or
// kStatusBadParameter for a quality outside 1..100 or a sampling above H1V1.
// The format (bitsPerPixel) is checked by the stage choice.
uint16_t CheckImageSettings(const ImageSettings& image);

// The pixels of one MCU: 8x8 for grey and 4:4:4, 16x8 for 4:2:2, 16x16 for
// 4:2:0 (a sampling above H1V1 counts as H1V1).
struct McuSize {
    uint8_t width;
    uint8_t height;
};
McuSize McuSizeOf(uint16_t bitsPerPixel, uint8_t sampling);

// Fills the context (whose sink and status the caller has set) for an image:
// geometry, MCU size, the sink's byte order, the component sampling factors,
// and the stage functions chosen by ChooseStageFunctions, stored as they are.
void SetUpContext(EncoderContext* context, const ImageSettings& image, uint16_t outputMode,
                  uint16_t restartInterval, const StageFunctions& stages);

// Bytes in a row of `width` pixels of bitsPerPixel bits, unpadded.
inline uint64_t RowBytes(uint32_t width, uint16_t bitsPerPixel) {
    return uint64_t{width} * (bitsPerPixel / 8);
}

// The rows the fetch functions read: image row y at byte
// firstRowOffset + y * rowStep of the `size` bytes at `data`.
void SetRasterWindow(EncoderContext* context, const uint8_t* data, uint64_t size,
                     int64_t firstRowOffset, int64_t rowStep);

// Bytes between the rows of a bottom-up raster: rows are padded to 4 bytes.
inline int64_t BottomUpRowStride(uint32_t width, uint16_t bitsPerPixel) {
    return static_cast<int64_t>((uint64_t{width} * bitsPerPixel + 31) / 32 * 4);
}

// SOI, APP0, DHT, DQT, SOF0 (and DRI for a restart interval) and the SOS header, deriving
// the tables the scan codes with into the caller's arrays, which must live as long as the
// scan; 1, or 0 after ORing the failing stage's code into the context's status word (the
// SOS header's is the scan's).
int WriteStreamHeaders(EncoderContext* context, HuffmanTable huffmanTables[4],
                       QuantTable quantTables[2]);

// The same headers alone, for a writer that codes no scan (the join of segments, a bound on
// the stream's length): into `sink`, whose status word takes the failing stage's code.
int WriteHeadersOf(const ImageSettings& image, uint16_t restartInterval, ByteStream* sink);

}  // namespace quarnel
