#include "test_images.h"

#include <cmath>

TestImage MakeImage(uint32_t width, uint32_t height, uint16_t bitsPerPixel, uint8_t pixelOrder,
                    const PixelColour& colour) {
    TestImage image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bitsPerPixel;
    image.pixelOrder = pixelOrder;
    image.rowStride = ((width * bitsPerPixel + 31) / 32) * 4;
    // Padding and unused bytes hold junk that must not reach the picture.
    image.raster.assign(size_t{image.rowStride} * height, 0x5A);
    const uint32_t channels = bitsPerPixel == 8 ? 1 : 3;
    image.reference.resize(size_t{width} * height * channels);
    const bool blueFirst = pixelOrder == 1;

    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = image.raster.data() + size_t{height - 1 - y} * image.rowStride;
        for (uint32_t x = 0; x < width; ++x) {
            std::array<uint8_t, 3> rgb = colour(x, y);
            uint8_t* pixel = row + size_t{x} * (bitsPerPixel / 8);
            uint8_t* reference = image.reference.data() + (size_t{y} * width + x) * channels;
            switch (bitsPerPixel) {
                case 8:
                    pixel[0] = rgb[0];
                    reference[0] = rgb[0];
                    break;
                case 16: {
                    const uint32_t r = rgb[0] >> 3, g = rgb[1] >> 3, b = rgb[2] >> 3;
                    uint32_t value =
                        blueFirst ? (b | (g << 5) | (r << 10)) : (r | (g << 5) | (b << 10));
                    value |= ((x + y) & 1u) << 15;  // the unused top bit carries junk
                    pixel[0] = static_cast<uint8_t>(value);
                    pixel[1] = static_cast<uint8_t>(value >> 8);
                    reference[0] = static_cast<uint8_t>(r << 3);
                    reference[1] = static_cast<uint8_t>(g << 3);
                    reference[2] = static_cast<uint8_t>(b << 3);
                    break;
                }
                default:
                    pixel[0] = blueFirst ? rgb[2] : rgb[0];
                    pixel[1] = rgb[1];
                    pixel[2] = blueFirst ? rgb[0] : rgb[2];
                    if (bitsPerPixel == 32) {
                        pixel[3] = 0xA7;
                    }
                    reference[0] = rgb[0];
                    reference[1] = rgb[1];
                    reference[2] = rgb[2];
                    break;
            }
        }
    }
    return image;
}

std::array<uint8_t, 3> SmoothColour(uint32_t x, uint32_t y) {
    const double ripple = 12.0 * std::sin(x * 0.21) * std::cos(y * 0.17);
    auto channel = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    return {channel(40 + 3.0 * x + ripple), channel(200 - 2.5 * y + ripple),
            channel(90 + 1.5 * (x + y) - ripple)};
}

JpegEncodeParams ParamsFor(const TestImage& image, uint8_t quality, uint8_t sampling) {
    JpegEncodeParams params = {};
    params.srcData = image.raster.data();
    params.srcSize = static_cast<uint32_t>(image.raster.size());
    params.width = image.width;
    params.height = image.height;
    params.bitsPerPixel = image.bitsPerPixel;
    params.quality = quality;
    params.sampling = sampling;
    params.pixelOrder = image.pixelOrder;
    return params;
}

EncodeResult CountThenWrite(JpegEncodeParams params) {
    EncodeResult result;
    params.dstData = nullptr;
    result.countStatus = Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT);
    result.countedLength = params.dstSize;
    if (result.countStatus != 0) {
        return result;
    }
    result.stream.assign(result.countedLength, 0);
    params.dstData = result.stream.data();
    params.dstSize = result.countedLength;
    result.writeStatus = Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE);
    result.stream.resize(params.dstSize);
    return result;
}
