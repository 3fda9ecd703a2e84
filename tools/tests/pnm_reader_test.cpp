// The PNM reader through OpenImage, from a file (length known) and from a pipe (read in small
// uneven pieces, its length unknown until it ends): both must give the same rows and refusals.
#include <gtest/gtest.h>

#include <string>

#include "collected_image.h"
#include "test_images.h"

namespace {

// Passes PNM bytes built in memory to ReadImage and checks the collected raster, the error text or
// the notice. The tables run for both input kinds, except in the test for several images and in
// the one for broken plain data, which needs a pipe. PnmFile supplies a predictable sample pattern
// where the values are just copied or never reached, while the scaling and range tests spell out
// their bytes. The raster holds the bottom row first and pads its rows, so the checks turn the row
// index around, either in place or through RowsFromTop.
constexpr InputKind kInputKinds[] = {InputKind::kFile, InputKind::kPipe};

const char* KindName(InputKind kind) {
    return kind == InputKind::kFile ? "file" : "pipe";
}

// Appends sampleCount bytes to the header, counted in bytes and not in pixels. The pattern runs
// 11, 48, 85 and so on, modulo 256. As 37 is odd, no value repeats within 256 bytes, so a swapped
// row, a shifted column or an exchanged channel shows up in the comparison.
std::vector<uint8_t> PnmFile(const std::string& header, size_t sampleCount) {
    std::vector<uint8_t> file(header.begin(), header.end());
    for (size_t i = 0; i < sampleCount; ++i) {
        file.push_back(static_cast<uint8_t>(i * 37 + 11));
    }
    return file;
}

// The header must end with the single separator byte after the maximum, because the test takes the
// samples to start at header.size().
struct AcceptCase {
    const char* name;
    std::string header;
    uint32_t width;
    uint32_t height;
    bool colour;
    size_t extraBytes;  // after the samples
};

TEST(PnmReader, AcceptedFilesGiveAPaddedBottomUpRaster) {
    // The separator after the maximum is exactly one byte. In the CR LF case it is a lone CR, and
    // the next byte, 11, is already the first sample. Between the earlier fields, runs of
    // whitespace and comments are accepted, even a comment directly after a number.
    const AcceptCase cases[] = {
        {"PPM, 6 bytes per row padded to 8", "P6 2 3 255\n", 2, 3, true, 0},
        {"PGM, 3 bytes per row padded to 4", "P5\n3 2\n255\n", 3, 2, false, 0},
        {"PGM with a 4-byte row needs no padding", "P5 4 2 255 ", 4, 2, false, 0},
        {"comments between every field", "P6#c1\n 1#c2\r\n#c3\n 1 255\t", 1, 1, true, 0},
        {"CR LF line ends, CR after the maximum", "P5\r\n5 1\r\n255\r", 5, 1, false, 0},
        {"bytes after the image are ignored", "P6\n3 3\n255\n", 3, 3, true, 100},
    };
    for (const InputKind kind : kInputKinds)
    for (const AcceptCase& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.name) + " from a " + KindName(kind));
        const size_t channels = testCase.colour ? 3 : 1;
        const size_t rowBytes = testCase.width * channels;
        // The extra bytes continue the sample pattern, so if they were taken for image data the
        // row comparison or the raster size would show it.
        const std::vector<uint8_t> file =
            PnmFile(testCase.header, rowBytes * testCase.height + testCase.extraBytes);
        RasterImage image;
        std::string error;
        ASSERT_TRUE(ReadImage(file, image, error, kind)) << error;
        EXPECT_TRUE(image.contractBreach.empty()) << image.contractBreach;
        EXPECT_EQ(image.width, testCase.width);
        EXPECT_EQ(image.height, testCase.height);
        EXPECT_EQ(image.bitsPerPixel, testCase.colour ? 24 : 8);
        EXPECT_EQ(image.pixelOrder, 0) << "PPM samples are red first";
        // Rounds the row up to a multiple of four: 6 bytes give (6 + 3) / 4 * 4 = 8, 9 give 12,
        // and 4 stay 4.
        const size_t stride = (rowBytes + 3) / 4 * 4;
        // The exact size is settled first, since the loops below index the raster without a check
        // of their own.
        ASSERT_EQ(image.pixels.size(), stride * testCase.height);
        // Row y of the file (top-down) is the (height - 1 - y)th row of the raster.
        const uint8_t* samples = file.data() + testCase.header.size();
        for (uint32_t y = 0; y < testCase.height; ++y) {
            for (size_t i = 0; i < rowBytes; ++i) {
                // For three rows with a stride of 8, file row 0 is found at offset 16. The inner
                // loop stops at rowBytes, so the values of the padding bytes are not compared.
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
    // Several cases supply enough data so that just the intended rule can refuse them: width 65536
    // comes with all its 65536 samples, and maximum 65536 with six bytes, two for each of three
    // channels. A maximum of 256 already needs two bytes per sample, hence 4 bytes for two pixels.
    // The largest size is 65535 * 65535 * 3 = 12884508675, which does not fit in 32 bits.
    const RejectCase cases[] = {
        {"bitmap", "P4 8 1\n", 1, "P4 is not supported"},
        {"PAM", "P7\n", 0, "P7 is not supported"},
        {"maximum 0", "P5 1 1 0\n", 1, "value is 0; it must be 1..65535"},
        {"maximum above 16 bits", "P6 1 1 65536\n", 6, "value is 65536"},
        {"16-bit samples one byte short", "P5 2 1 256\n", 3, "needs 4 bytes, the file holds 3"},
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
        // Rows are delivered as they are read, so an image of any size within 65535 x 65535 is
        // taken (12 GiB here): this one fails only for the samples its file lacks.
        {"largest image, 12 GiB of samples", "P6 65535 65535 255\n", 10,
         "needs 12884508675 bytes, the file holds 10"},
        {"not a PNM", "Q6 1 1 255\n", 3, "unrecognised input format"},
    };
    for (const InputKind kind : kInputKinds)
    for (const RejectCase& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.name) + " from a " + KindName(kind));
        const std::vector<uint8_t> file = PnmFile(testCase.header, testCase.sampleCount);
        RasterImage image;
        std::string error;
        EXPECT_FALSE(ReadImage(file, image, error, kind));
        // The same words are expected from both kinds, so a pipe must also report how many bytes
        // it held, although that is known only once it ends.
        EXPECT_NE(error.find(testCase.expectedWords), std::string::npos) << error;
    }
}

// The rows of an image of 8-bit samples, top row first, as read from its raster.
std::vector<std::vector<uint8_t>> RowsFromTop(const RasterImage& image) {
    // The width is widened before the multiplication, so the product is computed as size_t.
    const size_t rowBytes = size_t{image.width} * (image.bitsPerPixel / 8);
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < image.height; ++y) {
        // Row 0 from the top is the last one stored, so its start is height - 1 strides into the
        // raster.
        const uint8_t* row = image.pixels.data() + (image.height - 1 - y) * image.RowStride();
        // Copies rowBytes bytes and leaves the padding out, so expected rows can be written as
        // bare samples.
        rows.emplace_back(row, row + rowBytes);
    }
    return rows;
}

TEST(PnmReader, SamplesAreScaledToEightBitsWithRounding) {
    using Rows = std::vector<std::vector<uint8_t>>;
    struct ScaleCase {
        const char* name;
        std::string file;
        Rows expected;
    };
    // Zero bytes are appended as separate characters because a literal converted to std::string
    // ends at its first zero. For maximum 1000 the samples are 1000, 500 and 0: 500 * 255 / 1000 =
    // 127.5 gives 128, so a half is rounded up. In the 16-bit case 0x8000 gives about 127.502,
    // also 128. The plain cases show that a comment may stand between samples and that the last
    // number may end with the file.
    const ScaleCase cases[] = {
        {"maximum 1", std::string("P5 3 1 1\n") + '\0' + "\1\1", {{0, 255, 255}}},
        // 7 * 255 / 15 = 119.0, 8 * 255 / 15 = 136.0: the nearest whole numbers.
        {"maximum 15", std::string("P5 4 1 15\n") + '\0' + "\7\10\17", {{0, 119, 136, 255}}},
        // Two bytes per sample, most significant first: 0x0101 = 257 gives 1, 0x8000 gives 128.
        {"maximum 65535",
         std::string("P5 4 1 65535\n") + '\0' + '\0' + "\1\1\200" + '\0' + "\377\377",
         {{0, 1, 128, 255}}},
        {"maximum 1000, colour",
         std::string("P6 1 1 1000\n\3\350\1\364") + '\0' + '\0',
         {{255, 128, 0}}},
        {"plain grey with a comment",
         "P2 2 2 255\n0 1\n# row two\n254   255\n",
         {{0, 1}, {254, 255}}},
        {"plain colour, maximum 15", "P3 1 2 15\n15 0 8\n7 7 7", {{255, 0, 136}, {119, 119, 119}}},
        // Leading zeros do not count towards the digit limit of a field or a sample.
        {"leading zeros",
         "P3 0002 00001 0000000255\n0000000255 0 000000000007 1 2 03",
         {{255, 0, 7, 1, 2, 3}}},
    };
    for (const InputKind kind : kInputKinds)
    for (const ScaleCase& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.name) + " from a " + KindName(kind));
        const std::vector<uint8_t> file(testCase.file.begin(), testCase.file.end());
        RasterImage image;
        std::string error;
        ASSERT_TRUE(ReadImage(file, image, error, kind)) << error;
        // Compares the number of rows, their lengths and the values at once.
        EXPECT_EQ(RowsFromTop(image), testCase.expected);
        // The line end after the last plain sample must not be taken for the start of another
        // image.
        EXPECT_TRUE(image.notice.empty()) << image.notice;
    }
}

// A sample above the maximum says the file is not what its header claims: refused, with its
// place, in every sample form.
TEST(PnmReader, SamplesAboveTheMaximumAreRefusedWithTheirPlace) {
    struct RejectCase {
        const char* name;
        std::string file;
        const char* expectedWords;
    };
    // A place follows from the sample's index. In the plain colour case 16 has index 4, so with
    // three channels it is column 4 / 3 = 1 and channel 4 % 3 = 1, green. The maximum itself is
    // allowed: in the 8-bit case octal 310 is 200 and passes, and octal 311 is 201 and is refused.
    // With 101 and 102 both above 100, the first one is named.
    const RejectCase cases[] = {
        {"plain grey", "P2 2 2 15\n1 2\n99 3",
         "PNM sample at column 0, row 1 from the top is 99, above the maximum sample value 15"},
        {"plain colour", "P3 2 1 15\n1 2 3 4 16 6",
         "green sample at column 1, row 0 from the top is 16"},
        {"plain, ten digits", "P2 1 1 255\n1000000000", "is a number of more than 9 digits"},
        {"binary 8-bit, maximum 200", std::string("P5 3 2 200\n") + "\1\2\3\4\310\311",
         "sample at column 2, row 1 from the top is 201, above the maximum sample value 200"},
        {"binary colour, the first of two", std::string("P6 2 1 100\n") + "\1\2\3\4\145\146",
         "green sample at column 1, row 0 from the top is 101"},
        // 0x03E9 = 1001.
        {"binary 16-bit, maximum 1000",
         std::string("P5 2 2 1000\n") + '\0' + '\1' + "\3\350" + '\0' + '\0' + "\3\351",
         "sample at column 1, row 1 from the top is 1001, above the maximum sample value 1000"},
    };
    for (const InputKind kind : kInputKinds)
    for (const RejectCase& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.name) + " from a " + KindName(kind));
        const std::vector<uint8_t> file(testCase.file.begin(), testCase.file.end());
        RasterImage image;
        std::string error;
        EXPECT_FALSE(ReadImage(file, image, error, kind));
        EXPECT_NE(error.find(testCase.expectedWords), std::string::npos) << error;
    }
}

TEST(PnmReader, SeveralImagesGiveTheFirstAndANotice) {
    // The second image follows the binary samples directly, but comes after a blank line in the
    // plain text.
    for (const std::string& text :
         {std::string("P5 2 1 255\n\1\2P5 1 1 255\n\3"), std::string("P2 2 1 9 1 2\n\nP2 1 1 9 3")}) {
        const std::vector<uint8_t> file(text.begin(), text.end());
        RasterImage image;
        std::string error;
        ASSERT_TRUE(ReadImage(file, image, error)) << error;
        // The second image is one pixel wide, so a width of 2 shows that the first was kept.
        // Further images are not an error: the read succeeds and the notice tells of them.
        EXPECT_EQ(image.width, 2u);
        EXPECT_NE(image.notice.find("only the first is encoded"), std::string::npos);
    }
}

TEST(PnmReader, PlainSamplesThatEndEarlyOrAreNotNumbersAreRefused) {
    // The first text has three of its four samples, the second has a letter in place of the third,
    // and the last has none at all.
    for (const char* text : {"P2 2 2 255\n1 2 3", "P3 1 1 255\n1 2 x 4 5 6", "P2 1 1 255\n"}) {
        SCOPED_TRACE(text);
        const std::string header(text);
        const std::vector<uint8_t> file(header.begin(), header.end());
        RasterImage image;
        std::string error;
        // Through a pipe, whose length is unknown: a file's length refuses the first and last
        // before their samples are parsed.
        EXPECT_FALSE(ReadImage(file, image, error, InputKind::kPipe));
        EXPECT_NE(error.find("plain sample data"), std::string::npos) << error;
    }
}

TEST(PnmReader, EveryTruncationFailsCleanlyUntilTheSamplesAreComplete) {
    // The header is 26 bytes and the image needs 3 * 2 * 3 = 18 more, so the whole file is 44
    // bytes.
    const std::string header = "P6 # size follows\n3 2\n255\n";
    const std::vector<uint8_t> file = PnmFile(header, 18);
    for (const InputKind kind : kInputKinds) {
        // The range includes both the empty input and the full file. The cuts fall inside the
        // comment, between fields and within the number 255, where a shortened 2 or 25 would be a
        // valid maximum but lacks its separator.
        for (size_t length = 0; length <= file.size(); ++length) {
            const std::vector<uint8_t> prefix(file.begin(), file.begin() + ptrdiff_t(length));
            RasterImage image;
            std::string error;
            // One comparison covers both outcomes: success is expected at the full length, and
            // failure at each shorter one.
            EXPECT_EQ(ReadImage(prefix, image, error, kind), length == file.size())
                << KindName(kind) << ", length " << length << ": " << error;
        }
    }
}

}  // namespace
