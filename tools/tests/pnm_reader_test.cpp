#include "pnm_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "test_images.h"

namespace {

std::vector<uint8_t> PnmFile(const std::string& header, size_t sampleCount) {
    std::vector<uint8_t> file(header.begin(), header.end());
    for (size_t i = 0; i < sampleCount; ++i) {
        file.push_back(static_cast<uint8_t>(i * 37 + 11));
    }
    return file;
}

struct AcceptCase {
    const char* name;
    std::string header;
    uint32_t width;
    uint32_t height;
    bool colour;
    size_t extraBytes;  // after the samples
};

TEST(PnmReader, AcceptedFilesGiveAPaddedBottomUpRaster) {
    const AcceptCase cases[] = {
        {"PPM, 6 bytes per row padded to 8", "P6 2 3 255\n", 2, 3, true, 0},
        {"PGM, 3 bytes per row padded to 4", "P5\n3 2\n255\n", 3, 2, false, 0},
        {"PGM with a 4-byte row needs no padding", "P5 4 2 255 ", 4, 2, false, 0},
        {"comments between every field", "P6#c1\n 1#c2\r\n#c3\n 1 255\t", 1, 1, true, 0},
        {"CR LF line ends, CR after the maximum", "P5\r\n5 1\r\n255\r", 5, 1, false, 0},
        {"bytes after the image are ignored", "P6\n3 3\n255\n", 3, 3, true, 100},
    };
    for (const AcceptCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const size_t channels = testCase.colour ? 3 : 1;
        const size_t rowBytes = testCase.width * channels;
        const std::vector<uint8_t> file =
            PnmFile(testCase.header, rowBytes * testCase.height + testCase.extraBytes);
        RasterImage image;
        std::string error;
        ASSERT_TRUE(ReadPnm(file, image, error)) << error;
        EXPECT_EQ(image.width, testCase.width);
        EXPECT_EQ(image.height, testCase.height);
        EXPECT_EQ(image.bitsPerPixel, testCase.colour ? 24 : 8);
        EXPECT_EQ(image.pixelOrder, 0) << "PPM samples are red first";
        const size_t stride = (rowBytes + 3) / 4 * 4;
        ASSERT_EQ(image.pixels.size(), stride * testCase.height);
        // Row y of the file (top-down) is the (height - 1 - y)th row of the raster.
        const uint8_t* samples = file.data() + testCase.header.size();
        for (uint32_t y = 0; y < testCase.height; ++y) {
            for (size_t i = 0; i < rowBytes; ++i) {
                ASSERT_EQ(image.pixels[(testCase.height - 1 - y) * stride + i],
                          samples[y * rowBytes + i])
                    << "row " << y << " byte " << i;
            }
        }
    }
}

TEST(PnmReader, RefusedFilesNameTheReason) {
    struct RejectCase {
        const char* name;
        std::string header;
        size_t sampleCount;
        const char* expectedWords;
    };
    const RejectCase cases[] = {
        {"ASCII PPM", "P3 1 1 255\n", 3, "P3 is not supported"},
        {"PAM", "P7\n", 0, "P7 is not supported"},
        {"16-bit samples", "P6 1 1 65535\n", 6, "only 255"},
        {"4-bit samples", "P5 1 1 15\n", 1, "value is 15"},
        {"height missing", "P6 2", 0, "height is missing"},
        {"letters instead of a width", "P5 x 2 255\n", 0, "width is missing or not a number"},
        {"ten-digit height", "P5 1 1234567890 255\n", 0, "height is too large"},
        {"zero width", "P5 0 2 255\n", 0, "must be 1..65535"},
        {"width over 65535", "P5 65536 1 255\n", 65536, "must be 1..65535"},
        {"no separator after the maximum", "P5 1 1 255", 0, "one whitespace byte"},
        {"comment instead of the separator", "P5 1 1 255#\n", 1, "one whitespace byte"},
        {"one sample short", "P6 2 2 255\n", 11, "needs 12 bytes, the file holds 11"},
        // A header that claims a huge image must fail on the file length, before any allocation.
        {"huge image in a small file", "P5 65535 65535 255\n", 10, "truncated"},
        {"raster over 4 GiB", "P6 65535 65535 255\n", 10, "4 GiB"},
        {"not a PNM", "Q6 1 1 255\n", 3, "not a PNM"},
    };
    for (const RejectCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::vector<uint8_t> file = PnmFile(testCase.header, testCase.sampleCount);
        RasterImage image;
        std::string error;
        EXPECT_FALSE(ReadPnm(file, image, error));
        EXPECT_NE(error.find(testCase.expectedWords), std::string::npos) << error;
    }
}

TEST(PnmReader, EveryTruncationFailsCleanlyUntilTheSamplesAreComplete) {
    const std::string header = "P6 # size follows\n3 2\n255\n";
    const std::vector<uint8_t> file = PnmFile(header, 18);
    for (size_t length = 0; length <= file.size(); ++length) {
        const std::vector<uint8_t> prefix(file.begin(), file.begin() + ptrdiff_t(length));
        RasterImage image;
        std::string error;
        EXPECT_EQ(ReadPnm(prefix, image, error), length == file.size())
            << "length " << length << ": " << error;
    }
}

}  // namespace
