// Whole encodes through the tool's readers and band encoder. Two independent judges: the
// library's other interface, Jpeg_EncodeStart, whose stream for the same pixels and settings
// the band encoder must reproduce byte for byte, however the rows and the output are cut; and
// libjpeg-turbo, which must decode the stream to the input's size and close to its pixels. A
// reader that picked the wrong pixel order or row order would fail the PSNR floor by a wide
// margin (the test picture changes strongly under a red/blue swap or a vertical flip).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>

#include "collected_image.h"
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
std::vector<uint8_t> PictureBmp(uint16_t bitCount, bool topDown, bool reversedPalette,
                                uint32_t width = kWidth, uint32_t height = kHeight) {
    BmpLayout layout;
    layout.width = int32_t(width);
    layout.height = topDown ? -int32_t(height) : int32_t(height);
    layout.bitCount = bitCount;
    const size_t stride = (size_t{width} * bitCount + 31) / 32 * 4;
    layout.pixels.assign(stride * height, 0x5A);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = layout.pixels.data() + (topDown ? y : height - 1 - y) * stride;
        for (uint32_t x = 0; x < width; ++x) {
            const Rgb colour = TestPicture(x, y, width, height);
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

std::vector<uint8_t> PicturePnm(bool colour, uint32_t width = kWidth, uint32_t height = kHeight) {
    const std::string header = std::string(colour ? "P6" : "P5") + "\n" + std::to_string(width) +
                               " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const Rgb pixel = TestPicture(x, y, width, height);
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

// What an encode handed on: the pieces joined, and how many there were.
struct Encoded {
    EncodeOutcome outcome;
    std::vector<uint8_t> stream;
    size_t pieces = 0;
};

Encoded EncodeBands(const ImageDescription& image, ImageBands& bands,
                    const EncodeSettings& settings, bool countOnly = false,
                    size_t outputBytes = kOutputBufferBytes) {
    BandEncoder encoder(outputBytes);
    Encoded encoded;
    encoded.outcome = encoder.Encode(image, bands, settings, countOnly,
                                     [&](std::span<uint8_t> piece, std::string&) {
                                         encoded.stream.insert(encoded.stream.end(), piece.begin(),
                                                               piece.end());
                                         ++encoded.pieces;
                                         return true;
                                     });
    return encoded;
}

// Reads `file` (from a file or a pipe) and encodes it as the tool does.
Encoded EncodeFile(const std::vector<uint8_t>& file, const EncodeSettings& settings,
                   InputKind kind = InputKind::kFile, size_t outputBytes = kOutputBufferBytes) {
    MemorySource memory(file);
    PipeSource pipe(file);
    ImageSource& source = kind == InputKind::kFile ? static_cast<ImageSource&>(memory) : pipe;
    ImageDescription image;
    std::string error;
    const std::unique_ptr<ImageBands> bands = OpenImage(source, image, error);
    if (!bands) {
        Encoded failed;
        failed.outcome.error = error;
        return failed;
    }
    return EncodeBands(image, *bands, settings, false, outputBytes);
}

// The stream Jpeg_EncodeStart writes for the raster: counted, then written into that length.
std::vector<uint8_t> EncodeStartStream(const RasterImage& image, const EncodeSettings& settings) {
    JpegEncodeParams params{};
    params.srcData = image.pixels.data();
    params.srcSize = static_cast<uint32_t>(image.pixels.size());
    params.width = image.width;
    params.height = image.height;
    params.bitsPerPixel = image.bitsPerPixel;
    params.quality = settings.quality;
    params.sampling = settings.sampling;
    params.pixelOrder = image.pixelOrder;
    JpegEncodeParams counting = params;
    EXPECT_EQ(Jpeg_EncodeStart(&counting, QUARNEL_MODE_COUNT), QUARNEL_STATUS_OK);
    std::vector<uint8_t> stream(counting.dstSize);
    params.dstData = stream.data();
    params.dstSize = counting.dstSize;
    EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE), QUARNEL_STATUS_OK);
    stream.resize(params.dstSize);
    return stream;
}

TEST(EncodeRoundTrip, EveryInputKindDecodesCloseToItsPixels) {
    for (const InputCase& input : kInputs) {
        for (uint8_t sampling : {QUARNEL_SAMPLING_H2V2, QUARNEL_SAMPLING_H2V1,
                                 QUARNEL_SAMPLING_H1V1}) {
            SCOPED_TRACE(std::string(input.name) + ", sampling " + std::to_string(sampling));
            const Encoded encoded = EncodeFile(input.build(), {90, sampling});
            ASSERT_TRUE(encoded.outcome.error.empty()) << encoded.outcome.error;
            ASSERT_EQ(encoded.stream.size(), encoded.outcome.length);

            DecodedImage decoded;
            std::string error;
            ASSERT_TRUE(DecodeJpeg(encoded.stream, input.grey, decoded, error)) << error;
            EXPECT_EQ(decoded.width, int(kWidth));
            EXPECT_EQ(decoded.height, int(kHeight));
            const double psnr = Psnr(
                decoded, [&](int x, int y) { return input.expected(uint32_t(x), uint32_t(y)); });
            EXPECT_GT(psnr, 36.0);
        }
    }
}

// Images of several bands: 1000 pixels of 3 bytes give bands of 336 rows, and a bottom-up
// 24-bit BMP 1000 pixels wide is walked in windows of 1392 rows; heights that are no multiple
// of 16 end on a short band.
const InputCase kLargeInputs[] = {
    {"PPM 1000x800", [] { return PicturePnm(true, 1000, 800); }, false, nullptr},
    {"PGM 3001x700", [] { return PicturePnm(false, 3001, 700); }, true, nullptr},
    {"BMP 24-bit 1000x1500", [] { return PictureBmp(24, false, false, 1000, 1500); }, false,
     nullptr},
    {"BMP 16-bit top-down 1000x700", [] { return PictureBmp(16, true, false, 1000, 700); },
     false, nullptr},
    {"BMP 8-bit reversed palette 1500x900", [] { return PictureBmp(8, false, true, 1500, 900); },
     true, nullptr},
};

// The bands a reader delivers, from a file or a pipe, and output pieces of any size give the
// stream Jpeg_EncodeStart writes for the same pixels in one raster.
TEST(EncodeRoundTrip, BandStreamIsTheOneEncodeStartWrites) {
    std::vector<InputCase> inputs(std::begin(kInputs), std::end(kInputs));
    inputs.insert(inputs.end(), std::begin(kLargeInputs), std::end(kLargeInputs));
    for (const InputCase& input : inputs) {
        const std::vector<uint8_t> file = input.build();
        RasterImage raster;
        std::string error;
        ASSERT_TRUE(ReadImage(file, raster, error)) << error;
        for (uint8_t sampling : {QUARNEL_SAMPLING_H2V2, QUARNEL_SAMPLING_H1V1}) {
            const EncodeSettings settings{75, sampling};
            const std::vector<uint8_t> expected = EncodeStartStream(raster, settings);
            for (const InputKind kind : {InputKind::kFile, InputKind::kPipe}) {
                for (const size_t outputBytes : {kSmallestOutputBuffer, size_t{1000},
                                                 kOutputBufferBytes}) {
                    SCOPED_TRACE(std::string(input.name) + ", sampling " +
                                 std::to_string(sampling) +
                                 (kind == InputKind::kFile ? ", file" : ", pipe") +
                                 ", output pieces of " + std::to_string(outputBytes));
                    const Encoded encoded = EncodeFile(file, settings, kind, outputBytes);
                    ASSERT_TRUE(encoded.outcome.error.empty()) << encoded.outcome.error;
                    EXPECT_EQ(encoded.outcome.length, expected.size());
                    EXPECT_TRUE(encoded.stream == expected);
                    // Every piece but the last fills its room.
                    EXPECT_EQ(encoded.pieces, (expected.size() + outputBytes - 1) / outputBytes);
                }
            }
        }
    }
}

TEST(EncodeRoundTrip, TestChartDecodesCloseToItsPixels) {
    const RasterImage chart = CollectTestChart(301, 211);
    ImageDescription image;
    const std::unique_ptr<ImageBands> bands = OpenTestChart(301, 211, image);
    const Encoded encoded = EncodeBands(image, *bands, {95, QUARNEL_SAMPLING_H1V1});
    ASSERT_TRUE(encoded.outcome.error.empty()) << encoded.outcome.error;
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(DecodeJpeg(encoded.stream, false, decoded, error)) << error;
    ASSERT_EQ(decoded.width, 301);
    ASSERT_EQ(decoded.height, 211);
    const double psnr = Psnr(decoded, [&](int x, int y) {
        const Rgb pixel = RasterPixel(chart, uint32_t(x), uint32_t(y));
        return Rgb{pixel.red, pixel.green, pixel.blue};
    });
    EXPECT_GT(psnr, 38.0);
}

TEST(EncodeRoundTrip, CountingOnlyGivesTheLengthOfTheWrittenStream) {
    for (uint8_t quality : {1, 50, 100}) {
        ImageDescription image;
        const std::unique_ptr<ImageBands> counting = OpenTestChart(77, 51, image);
        const Encoded counted = EncodeBands(image, *counting, {quality, QUARNEL_SAMPLING_H2V2}, true);
        const std::unique_ptr<ImageBands> writing = OpenTestChart(77, 51, image);
        const Encoded written = EncodeBands(image, *writing, {quality, QUARNEL_SAMPLING_H2V2});
        ASSERT_TRUE(counted.outcome.error.empty() && written.outcome.error.empty())
            << counted.outcome.error << written.outcome.error;
        EXPECT_TRUE(counted.outcome.counted);
        EXPECT_EQ(counted.pieces, 0u) << "a counting run hands nothing on";
        EXPECT_EQ(counted.outcome.length, written.stream.size());
    }
}

// A binary PGM of `height` rows of 1024 mid-grey samples whose last sample is 201, above the
// maximum of 200: the reader refuses it only when it reaches the last row.
std::vector<uint8_t> PgmFailingAtItsLastSample(uint32_t height) {
    const std::string header = "P5 1024 " + std::to_string(height) + " 200\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    file.resize(file.size() + size_t{1024} * height, 100);
    file.back() = 201;
    return file;
}

// A reader that fails after bands were encoded, or a piece that cannot be passed on, stops the
// encode with that message; what was handed on is no whole stream.
TEST(EncodeRoundTrip, FailureMidImageStopsTheEncodeWithItsReason) {
    // Two megabytes of samples: more than one band, and pieces handed on before the failure.
    const std::vector<uint8_t> file = PgmFailingAtItsLastSample(2048);
    for (const InputKind kind : {InputKind::kFile, InputKind::kPipe}) {
        const Encoded encoded = EncodeFile(file, {85, QUARNEL_SAMPLING_H2V2}, kind, 4096);
        EXPECT_NE(encoded.outcome.error.find("sample at column 1023, row 2047 from the top is 201"),
                  std::string::npos)
            << encoded.outcome.error;
        EXPECT_GT(encoded.pieces, 0u);
        ASSERT_GE(encoded.stream.size(), 2u);
        EXPECT_FALSE(encoded.stream.end()[-2] == 0xFF && encoded.stream.end()[-1] == 0xD9)
            << "no end marker";
    }

    ImageDescription image;
    const std::unique_ptr<ImageBands> bands = OpenTestChart(300, 300, image);
    BandEncoder encoder(4096);
    size_t pieces = 0;
    const EncodeOutcome outcome =
        encoder.Encode(image, *bands, {85, QUARNEL_SAMPLING_H2V2}, false,
                       [&](std::span<uint8_t>, std::string& error) {
                           if (++pieces < 3) {
                               return true;
                           }
                           error = "the disk is full";
                           return false;
                       });
    EXPECT_EQ(outcome.error, "the disk is full");
    EXPECT_EQ(pieces, 3u) << "nothing is handed on after a failed piece";
}

// One encoder serves image after image: a failed encode leaves nothing behind for the next.
TEST(EncodeRoundTrip, EncoderIsReusedAfterAFailure) {
    BandEncoder encoder;
    const std::vector<uint8_t> failing = PgmFailingAtItsLastSample(64);
    MemorySource source(failing);
    ImageDescription image;
    std::string error;
    std::unique_ptr<ImageBands> bands = OpenImage(source, image, error);
    ASSERT_TRUE(bands) << error;
    const auto discard = [](std::span<uint8_t>, std::string&) { return true; };
    EXPECT_FALSE(encoder.Encode(image, *bands, {85, QUARNEL_SAMPLING_H2V2}, false, discard)
                     .error.empty());

    const std::vector<uint8_t> file = PicturePnm(true);
    RasterImage raster;
    ASSERT_TRUE(ReadImage(file, raster, error)) << error;
    MemorySource again(file);
    bands = OpenImage(again, image, error);
    ASSERT_TRUE(bands) << error;
    std::vector<uint8_t> stream;
    const EncodeOutcome outcome = encoder.Encode(
        image, *bands, {85, QUARNEL_SAMPLING_H2V1}, false,
        [&](std::span<uint8_t> piece, std::string&) {
            stream.insert(stream.end(), piece.begin(), piece.end());
            return true;
        });
    ASSERT_TRUE(outcome.error.empty()) << outcome.error;
    EXPECT_TRUE(stream == EncodeStartStream(raster, {85, QUARNEL_SAMPLING_H2V1}));
}

}  // namespace
