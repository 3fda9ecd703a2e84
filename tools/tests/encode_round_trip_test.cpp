// Whole encodes through the tool's reading and encoding code, judged by libjpeg-turbo: the
// decoded image must have the input's size and come close to the input's pixels. A reader that
// picked the wrong pixel order or row order would fail the PSNR floor by a wide margin (the test
// picture changes strongly under a red/blue swap or a vertical flip).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "input/image_reader.h"
#include "jpeg_decoder.h"
#include "jpeg_encoding.h"
#include "test_chart.h"
#include "test_images.h"

namespace {

constexpr uint32_t kWidth = 37;
constexpr uint32_t kHeight = 23;

uint8_t GreyOf(Rgb colour) { return colour.green; }

// A 16-bit 5-5-5 BMP keeps the top 5 bits of each channel, which the tool scales back to the
// full 8-bit range (v * 255 / 31, to the nearest).
Rgb Through555(Rgb colour) {
    const auto channel = [](uint8_t value) {
        return static_cast<uint8_t>(std::lround((value >> 3) * 255.0 / 31.0));
    };
    return {channel(colour.red), channel(colour.green), channel(colour.blue)};
}

// Stores the test picture as a BMP's rows (bottom-up unless `topDown`), blue first.
std::vector<uint8_t> PictureBmp(uint16_t bitCount, bool topDown, bool reversedPalette) {
    BmpLayout layout;
    layout.width = kWidth;
    layout.height = topDown ? -int32_t{kHeight} : int32_t{kHeight};
    layout.bitCount = bitCount;
    const size_t stride = (size_t{kWidth} * bitCount + 31) / 32 * 4;
    layout.pixels.assign(stride * kHeight, 0x5A);
    for (uint32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = layout.pixels.data() + (topDown ? y : kHeight - 1 - y) * stride;
        for (uint32_t x = 0; x < kWidth; ++x) {
            const Rgb colour = TestPicture(x, y, kWidth, kHeight);
            if (bitCount == 8) {
                row[x] = reversedPalette ? 255 - GreyOf(colour) : GreyOf(colour);
            } else if (bitCount == 16) {
                const unsigned value =
                    (colour.red >> 3) << 10 | (colour.green >> 3) << 5 | colour.blue >> 3;
                row[2 * x] = static_cast<uint8_t>(value);
                row[2 * x + 1] = static_cast<uint8_t>(value >> 8 | 0x80);  // bit 15 is unused
            } else {
                uint8_t* pixel = row + x * (bitCount / 8);
                pixel[0] = colour.blue;
                pixel[1] = colour.green;
                pixel[2] = colour.red;
            }
        }
    }
    if (bitCount == 8) {
        for (int level = 0; level < 256; ++level) {
            const auto value = static_cast<uint8_t>(reversedPalette ? 255 - level : level);
            layout.palette.push_back({value, value, value, 0});
        }
    }
    return BuildBmp(layout);
}

// Black and white cells of 8 x 8 pixels, one JPEG block each, in a pattern that a vertical
// flip, a mirror or swapped palette entries would change.
bool IsBlackCell(uint32_t x, uint32_t y) {
    return (x / 8 + 2 * (y / 8)) % 3 == 0;
}

Rgb Monochrome(uint32_t x, uint32_t y) {
    const uint8_t level = IsBlackCell(x, y) ? 0 : 255;
    return {level, level, level};
}

// The cells as a 1-bit BMP, bottom-up, palette entry 0 black and 1 white. kWidth is not a
// multiple of 8, so each row ends inside a byte.
std::vector<uint8_t> MonochromeBmp() {
    BmpLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.bitCount = 1;
    layout.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    const size_t stride = (kWidth + 31) / 32 * 4;
    layout.pixels.assign(stride * kHeight, 0);
    for (uint32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = layout.pixels.data() + (kHeight - 1 - y) * stride;
        for (uint32_t x = 0; x < kWidth; ++x) {
            if (!IsBlackCell(x, y)) {
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return BuildBmp(layout);
}

std::vector<uint8_t> PicturePnm(bool colour) {
    const std::string header = std::string(colour ? "P6" : "P5") + "\n" + std::to_string(kWidth) +
                               " " + std::to_string(kHeight) + "\n255\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const Rgb pixel = TestPicture(x, y, kWidth, kHeight);
            if (colour) {
                file.insert(file.end(), {pixel.red, pixel.green, pixel.blue});
            } else {
                file.push_back(GreyOf(pixel));
            }
        }
    }
    return file;
}

Rgb Picture(uint32_t x, uint32_t y) {
    return TestPicture(x, y, kWidth, kHeight);
}

Rgb GreyPicture(uint32_t x, uint32_t y) {
    const uint8_t level = GreyOf(Picture(x, y));
    return {level, level, level};
}

Rgb PictureThrough555(uint32_t x, uint32_t y) {
    return Through555(Picture(x, y));
}

struct InputCase {
    const char* name;
    std::function<std::vector<uint8_t>()> build;
    bool grey;
    Rgb (*expected)(uint32_t x, uint32_t y);
};

const InputCase kInputs[] = {
    {"BMP 1-bit black and white", MonochromeBmp, true, Monochrome},
    {"BMP 8-bit identity palette", [] { return PictureBmp(8, false, false); }, true, GreyPicture},
    {"BMP 8-bit reversed palette, top-down", [] { return PictureBmp(8, true, true); }, true,
     GreyPicture},
    {"BMP 16-bit 5-5-5", [] { return PictureBmp(16, false, false); }, false, PictureThrough555},
    {"BMP 16-bit 5-5-5 top-down", [] { return PictureBmp(16, true, false); }, false,
     PictureThrough555},
    {"BMP 24-bit", [] { return PictureBmp(24, false, false); }, false, Picture},
    {"BMP 24-bit top-down", [] { return PictureBmp(24, true, false); }, false, Picture},
    {"BMP 32-bit", [] { return PictureBmp(32, false, false); }, false, Picture},
    {"PPM", [] { return PicturePnm(true); }, false, Picture},
    {"PGM", [] { return PicturePnm(false); }, true, GreyPicture},
};

TEST(EncodeRoundTrip, EveryInputKindDecodesCloseToItsPixels) {
    for (const InputCase& input : kInputs) {
        for (uint8_t sampling : {QUARNEL_SAMPLING_H2V2, QUARNEL_SAMPLING_H2V1,
                                 QUARNEL_SAMPLING_H1V1}) {
            SCOPED_TRACE(std::string(input.name) + ", sampling " + std::to_string(sampling));
            const std::vector<uint8_t> file = input.build();
            RasterImage image;
            std::string error;
            ASSERT_TRUE(ReadImage(file, image, error)) << error;
            const EncodeOutcome outcome = EncodeImage(image, {90, sampling}, false);
            ASSERT_TRUE(outcome.error.empty()) << outcome.error;
            ASSERT_EQ(outcome.stream.size(), outcome.length);

            DecodedImage decoded;
            ASSERT_TRUE(DecodeJpeg(outcome.stream, input.grey, decoded, error)) << error;
            EXPECT_EQ(decoded.width, int(kWidth));
            EXPECT_EQ(decoded.height, int(kHeight));
            const double psnr = Psnr(
                decoded, [&](int x, int y) { return input.expected(uint32_t(x), uint32_t(y)); });
            EXPECT_GT(psnr, 36.0);
        }
    }
}

TEST(EncodeRoundTrip, TestChartDecodesCloseToItsPixels) {
    const RasterImage chart = GenerateTestChart(301, 211);
    const EncodeOutcome outcome = EncodeImage(chart, {95, QUARNEL_SAMPLING_H1V1}, false);
    ASSERT_TRUE(outcome.error.empty()) << outcome.error;
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(DecodeJpeg(outcome.stream, false, decoded, error)) << error;
    ASSERT_EQ(decoded.width, 301);
    ASSERT_EQ(decoded.height, 211);
    const double psnr = Psnr(decoded, [&](int x, int y) {
        const Rgb pixel = RasterPixel(chart, uint32_t(x), uint32_t(y));
        return Rgb{pixel.red, pixel.green, pixel.blue};
    });
    EXPECT_GT(psnr, 38.0);
}

TEST(EncodeRoundTrip, CountingOnlyGivesTheLengthOfTheWrittenStream) {
    const RasterImage chart = GenerateTestChart(77, 51);
    for (uint8_t quality : {1, 50, 100}) {
        const EncodeOutcome counted = EncodeImage(chart, {quality, QUARNEL_SAMPLING_H2V2}, true);
        const EncodeOutcome written = EncodeImage(chart, {quality, QUARNEL_SAMPLING_H2V2}, false);
        ASSERT_TRUE(counted.error.empty() && written.error.empty()) << counted.error << written.error;
        EXPECT_TRUE(counted.stream.empty());
        EXPECT_EQ(counted.length, written.stream.size());
    }
}

// Noise at quality 100 without subsampling codes to more than a byte per sample, more than the
// first writing pass's buffer holds: the stream must then be counted and written in full.
TEST(EncodeRoundTrip, StreamLongerThanTheUsualBufferIsCountedThenWritten) {
    RasterImage image;
    AllocateRaster(image, 64, 64, 24, 1);
    uint32_t state = 12345;
    for (uint8_t& byte : image.storage) {
        state = state * 1103515245 + 12345;
        byte = static_cast<uint8_t>(state >> 24);
    }
    const EncodeSettings settings{100, QUARNEL_SAMPLING_H1V1};
    const EncodeOutcome outcome = EncodeImage(image, settings, false);
    ASSERT_TRUE(outcome.error.empty()) << outcome.error;
    EXPECT_GT(outcome.length, UsualStreamCapacity(image, settings));
    EXPECT_TRUE(outcome.counted);
    EXPECT_TRUE(outcome.written);
    ASSERT_EQ(outcome.stream.size(), outcome.length);
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(DecodeJpeg(outcome.stream, false, decoded, error)) << error;
    EXPECT_EQ(decoded.width, 64);

    const EncodeOutcome usual = EncodeImage(GenerateTestChart(64, 64), settings, false);
    ASSERT_TRUE(usual.error.empty()) << usual.error;
    EXPECT_FALSE(usual.counted) << "a usual image is written in one pass";
}

// A raster shorter than its geometry (as a caller could build by hand) reaches the library,
// which reports the scan stage with the buffer bit; the tool must say so by pass and reason.
TEST(EncodeRoundTrip, ShortRasterIsReportedAsTheCountingPassFailure) {
    RasterImage image = GenerateTestChart(40, 16);
    image.pixels = image.pixels.first(image.pixels.size() - 1);
    const EncodeOutcome outcome = EncodeImage(image, {85, QUARNEL_SAMPLING_H2V2}, false);
    EXPECT_EQ(outcome.status, 0x2085);
    EXPECT_NE(outcome.error.find("counting pass"), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("raster is shorter"), std::string::npos) << outcome.error;
    EXPECT_TRUE(outcome.stream.empty());
}

}  // namespace
