// The in-memory raster handed to Jpeg_EncodeStart: rows stored bottom-up (the first row in
// memory is the bottom row of the image), each row padded to a multiple of 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "input/byte_buffer.h"

struct RasterImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerPixel = 0;  // 8 (grey), 16 (5-5-5), 24 or 32
    uint8_t pixelOrder = 0;     // 1 = blue-first, 0 = red-first; not used for 8 bits
    // The bottom-up rows. Points into `storage` when the reader had to convert, otherwise into
    // the caller's file bytes, which must then outlive the image. May end before the padding of
    // the last row in memory: at least (height - 1) * RowStride() + width * bytes-per-pixel bytes.
    std::span<const uint8_t> pixels;
    ByteBuffer storage;
    // Resolution in dots per inch that the input file states; 0 when it states none.
    uint16_t densityX = 0;
    uint16_t densityY = 0;
    // Something about the input the user should hear although it was read ("only the first of
    // its images is encoded"); empty for most files.
    std::string notice;

    RasterImage() = default;
    // Copying would leave `pixels` pointing into the source's storage; moving a buffer keeps its
    // heap block, so a moved image stays valid.
    RasterImage(const RasterImage&) = delete;
    RasterImage& operator=(const RasterImage&) = delete;
    RasterImage(RasterImage&&) = default;
    RasterImage& operator=(RasterImage&&) = default;

    uint64_t RowStride() const { return RasterRowStride(width, bitsPerPixel); }

    static uint64_t RasterRowStride(uint64_t width, uint64_t bitsPerPixel) {
        return (width * bitsPerPixel + 31) / 32 * 4;
    }
};

// The encoder takes 1..65535 pixels in each direction (the frame header holds 16 bits) and a
// raster of at most 2^32 - 1 bytes (its size field is 32 bits). On failure `error` says which
// limit the image breaks.
bool CheckRasterGeometry(uint64_t width, uint64_t height, uint16_t bitsPerPixel,
                         std::string& error);

// Many decoders refuse a JPEG wider or taller than this, although the frame header allows
// 65535: such an image is still encoded, with a warning.
inline constexpr uint32_t kWidelyDecodedSide = 65500;

// The warning for an image with a side above kWidelyDecodedSide, giving its size; empty for
// every other image.
std::string DecoderLimitNotice(const RasterImage& image);

// Allocates a bottom-up raster of the given geometry in `image.storage` and points
// `image.pixels` at it. The pixel bytes are left unset, for the reader to fill in one pass;
// the padding at the end of each row is set to zero.
void AllocateRaster(RasterImage& image, uint32_t width, uint32_t height, uint16_t bitsPerPixel,
                    uint8_t pixelOrder);

// The first byte of image row `y`, counted from the top: rows are stored bottom-up.
inline uint8_t* MutableRowFromTop(RasterImage& image, uint32_t y) {
    return image.storage.data() + (image.height - 1 - y) * image.RowStride();
}
