/*
 * Vets an image's dimensions, words the warning for oversized ones and sets up the memory for a
 * bottom-up raster. AllocateRaster checks no limits itself, so its size product is bounded only if
 * the geometry passed CheckRasterGeometry first. Pixel bytes stay unset until a reader fills them.
 */
#include "input/raster_image.h"

#include <cstring>
#include <limits>

#include "input/page_advice.h"

bool CheckRasterGeometry(uint64_t width, uint64_t height, uint16_t bitsPerPixel,
                         std::string& error) {
    constexpr uint64_t kMaxSide = 65535;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        error = "image is " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels; width and height must be 1..65535";
        return false;
    }
    // Padding counts towards the limit. With both sides capped above, the 64-bit product cannot
    // wrap: 40000x40000 at 24 bits gives 120000 * 40000 = 4800000000 bytes and is refused.
    const uint64_t rasterBytes = RasterImage::RasterRowStride(width, bitsPerPixel) * height;
    if (rasterBytes > std::numeric_limits<uint32_t>::max()) {
        error = "image is " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                std::to_string(bitsPerPixel) + " bits per pixel: its raster of " +
                std::to_string(rasterBytes) + " bytes exceeds the encoder's 4 GiB limit";
        return false;
    }
    return true;
}

std::string DecoderLimitNotice(const RasterImage& image) {
    if (image.width <= kWidelyDecodedSide && image.height <= kWidelyDecodedSide) {
        return {};
    }
    return "the image is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
           " pixels; many decoders refuse a JPEG wider or taller than " +
           std::to_string(kWidelyDecodedSide) + " pixels (JPEG itself allows 65535)";
}

void AllocateRaster(RasterImage& image, uint32_t width, uint32_t height, uint16_t bitsPerPixel,
                    uint8_t pixelOrder) {
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bitsPerPixel;
    image.pixelOrder = pixelOrder;
    // RowStride() reads the width and depth from `image`, so both must be assigned before this.
    const size_t stride = static_cast<size_t>(image.RowStride());
    image.storage = ByteBuffer(stride * height);
    AdviseWholeWrite(image.storage.data(), image.storage.size());
    image.pixels = std::span<const uint8_t>(image.storage.data(), image.storage.size());
    const size_t rowBytes = size_t{width} * (bitsPerPixel / 8);
    // Width 5 at 24 bits has 15 pixel bytes in a stride of 16, so one byte per row is cleared;
    // 32-bit rows have no padding and skip the loop.
    if (rowBytes < stride) {
        for (size_t row = 0; row < height; ++row) {
            std::memset(image.storage.data() + row * stride + rowBytes, 0, stride - rowBytes);
        }
    }
}
