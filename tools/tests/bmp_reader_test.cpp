// The BMP reader through OpenImage, from a file (length known, mappable) and, where it matters,
// from a pipe (neither, read in small uneven pieces).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "collected_image.h"
#include "test_images.h"

namespace {

size_t StrideOf(int32_t width, uint16_t bitCount) {
    return (size_t(width) * bitCount + 31) / 32 * 4;
}

// The bytes that hold one row's pixels: a row of 1- or 4-bit pixels may end inside a byte.
size_t RowBytesOf(int32_t width, uint16_t bitCount) {
    return (size_t(width) * bitCount + 7) / 8;
}

// A bitmap of `width` x |`height`| whose stored rows follow PatternRows.
BmpLayout PatternBmp(int32_t width, int32_t height, uint16_t bitCount) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = bitCount;
    const size_t rows = size_t(height < 0 ? -int64_t{height} : height);
    layout.pixels = PatternRows(RowBytesOf(width, bitCount), StrideOf(width, bitCount), rows);
    return layout;
}

uint8_t IdentityLevel(size_t index) { return static_cast<uint8_t>(index); }
uint8_t ReversedLevel(size_t index) { return static_cast<uint8_t>(255 - index); }
uint8_t SixteenthLevel(size_t index) { return static_cast<uint8_t>(index * 17); }

// A bitmap of palette indices following PatternRows, with `palette` (its length in the
// colours-used field unless it is the full 2^bitCount).
BmpLayout IndexedBmp(int32_t width, int32_t height, uint16_t bitCount,
                     std::vector<std::array<uint8_t, 4>> palette) {
    BmpLayout layout = PatternBmp(width, height, bitCount);
    layout.coloursUsed = palette.size() == (size_t{1} << bitCount) ? 0 : uint32_t(palette.size());
    layout.palette = std::move(palette);
    return layout;
}

BmpLayout GreyBmp(int32_t width, int32_t height, size_t paletteSize, uint8_t (*level)(size_t)) {
    return IndexedBmp(width, height, 8, GreyPaletteOf(paletteSize, level));
}

// The same bitmap with the OS/2 1.x core header, whose palette always has 2^bitCount entries.
BmpLayout Os2(BmpLayout layout) {
    layout.infoSize = 12;
    layout.coloursUsed = 0;
    return layout;
}

const std::vector<std::array<uint8_t, 4>> kBlackAndWhite = {{0, 0, 0, 0}, {255, 255, 255, 0}};

struct AcceptCase {
    const char* name;
    BmpLayout layout;
    bool expectInPlace;
    uint16_t rasterBits;  // 8: grey levels; 24 or 32: blue-first colours
};

std::vector<AcceptCase> AcceptCases() {
    std::vector<AcceptCase> cases;
    cases.push_back({"24-bit bottom-up, 3 bytes of row padding", PatternBmp(3, 2, 24), true, 24});
    cases.push_back({"32-bit bottom-up", PatternBmp(2, 3, 32), true, 32});
    cases.push_back({"16-bit 5-5-5 bottom-up", PatternBmp(3, 2, 16), false, 24});
    cases.push_back({"8-bit identity grey palette", GreyBmp(5, 3, 256, IdentityLevel), true, 8});
    cases.push_back({"24-bit top-down", PatternBmp(3, -4, 24), false, 24});
    cases.push_back({"16-bit top-down", PatternBmp(5, -2, 16), false, 24});
    cases.push_back({"8-bit reversed grey palette", GreyBmp(6, 2, 256, ReversedLevel), false, 8});
    {
        // A 16-entry palette: every stored value must be below 16.
        BmpLayout layout = GreyBmp(4, 2, 16, SixteenthLevel);
        for (uint8_t& byte : layout.pixels) {
            byte &= 0x0F;
        }
        cases.push_back({"8-bit 16-entry grey palette, top-down", layout, false, 8});
        cases.back().layout.height = -2;
    }
    {
        BmpLayout layout = PatternBmp(3, 2, 16);
        layout.compression = 3;
        layout.masks = {0x7C00, 0x03E0, 0x001F};
        cases.push_back({"16-bit bit fields 5-5-5 after the info header", layout, false, 24});
    }
    {
        BmpLayout layout = PatternBmp(5, -3, 16);
        layout.compression = 3;
        layout.masks = {0xF800, 0x07E0, 0x001F};
        cases.push_back({"16-bit bit fields 5-6-5, top-down", layout, false, 24});
    }
    {
        BmpLayout layout = PatternBmp(2, 2, 32);
        layout.compression = 3;
        layout.infoSize = 124;
        layout.masks = {0xFF0000, 0x00FF00, 0x0000FF};
        cases.push_back({"32-bit bit fields 8-8-8 inside a V5 header", layout, true, 32});
    }
    {
        // Many writers leave out the padding after the last stored row.
        BmpLayout layout = PatternBmp(3, 2, 24);
        layout.pixels.erase(layout.pixels.end() - 3, layout.pixels.end());
        cases.push_back({"24-bit without the last row's padding", layout, true, 24});
    }
    {
        BmpLayout layout = PatternBmp(3, 2, 24);
        layout.pixelOffset = 14 + 40 + 10;
        cases.push_back({"24-bit with a gap before the pixels", layout, true, 24});
    }
    // Palette bitmaps: grey palettes give grey levels, any colour entry makes a colour image.
    // The widths leave a row's last byte partly unused and need row padding.
    cases.push_back(
        {"1-bit black and white, 13 wide", IndexedBmp(13, 3, 1, kBlackAndWhite), false, 8});
    cases.push_back({"1-bit two colours, top-down, 33 wide",
                     IndexedBmp(33, -2, 1, ColourPaletteOf(2)), false, 24});
    cases.push_back({"4-bit grey palette, 5 wide",
                     IndexedBmp(5, 2, 4, GreyPaletteOf(16, SixteenthLevel)), false, 8});
    cases.push_back({"4-bit colour palette, top-down, 7 wide",
                     IndexedBmp(7, -3, 4, ColourPaletteOf(16)), false, 24});
    cases.push_back({"8-bit colour palette", IndexedBmp(3, 2, 8, ColourPaletteOf(256)), false, 24});
    {
        BmpLayout layout = GreyBmp(3, 2, 256, IdentityLevel);
        layout.palette[200] = {200, 201, 200, 0};
        cases.push_back({"8-bit grey palette but for one entry", layout, false, 24});
    }
    // The OS/2 core header, with palette entries of 3 bytes.
    cases.push_back(
        {"OS/2 1-bit black and white", Os2(IndexedBmp(13, 2, 1, kBlackAndWhite)), false, 8});
    cases.push_back(
        {"OS/2 8-bit identity grey palette", Os2(GreyBmp(5, 2, 256, IdentityLevel)), true, 8});
    cases.push_back(
        {"OS/2 8-bit colour palette", Os2(IndexedBmp(3, 2, 8, ColourPaletteOf(256))), false, 24});
    cases.push_back({"OS/2 24-bit", Os2(PatternBmp(3, 2, 24)), true, 24});
    return cases;
}

// A channel of `bits` bits scaled to 0..255, to the nearest.
uint8_t EightBitsOf(unsigned value, unsigned bits) {
    return static_cast<uint8_t>(std::lround(value * 255.0 / ((1u << bits) - 1)));
}

// Pixel x's palette index in a stored row: the row read as a string of bits, first bit the
// most significant bit of the first byte, each pixel `bitCount` bits of it.
unsigned IndexOf(const uint8_t* stored, int32_t x, uint16_t bitCount) {
    unsigned index = 0;
    for (size_t bit = size_t(x) * bitCount; bit < size_t(x + 1) * bitCount; ++bit) {
        index = index << 1 | (stored[bit / 8] >> (7 - bit % 8) & 1);
    }
    return index;
}

// The raster bytes that stored row `row` of `layout` must give: the same bytes; for palette
// indices the entry's grey level or its blue, green and red; for 16 bits each pixel's
// channels, 5-5-5 or 5-6-5 as the masks say, as three bytes, blue first.
std::vector<uint8_t> ExpectedRasterRow(const AcceptCase& testCase, size_t row) {
    const BmpLayout& layout = testCase.layout;
    const uint8_t* stored = layout.pixels.data() + row * StrideOf(layout.width, layout.bitCount);
    std::vector<uint8_t> expected;
    if (layout.bitCount == 16) {
        const unsigned greenBits = layout.masks.size() == 3 && layout.masks[1] == 0x07E0 ? 6 : 5;
        for (int32_t x = 0; x < layout.width; ++x) {
            const unsigned pixel = stored[2 * x] | stored[2 * x + 1] << 8;
            expected.insert(expected.end(),
                            {EightBitsOf(pixel & 0x1F, 5),
                             EightBitsOf(pixel >> 5 & ((1u << greenBits) - 1), greenBits),
                             EightBitsOf(pixel >> (5 + greenBits) & 0x1F, 5)});
        }
        return expected;
    }
    if (layout.bitCount <= 8) {
        for (int32_t x = 0; x < layout.width; ++x) {
            const std::array<uint8_t, 4>& entry =
                layout.palette.at(IndexOf(stored, x, layout.bitCount));
            expected.insert(expected.end(), entry.begin(),
                            entry.begin() + (testCase.rasterBits == 8 ? 1 : 3));
        }
        return expected;
    }
    expected.assign(stored, stored + size_t(layout.width) * layout.bitCount / 8);
    return expected;
}

TEST(BmpReader, AcceptedBitmapsGiveTheBottomUpRaster) {
    for (const InputKind kind : {InputKind::kFile, InputKind::kPipe})
    for (const AcceptCase& testCase : AcceptCases()) {
        SCOPED_TRACE(std::string(testCase.name) +
                     (kind == InputKind::kFile ? " from a file" : " from a pipe"));
        const BmpLayout& layout = testCase.layout;
        const std::vector<uint8_t> file = BuildBmp(layout);
        RasterImage image;
        std::string error;
        ASSERT_TRUE(ReadImage(file, image, error, kind)) << error;
        EXPECT_TRUE(image.contractBreach.empty()) << image.contractBreach;

        const bool topDown = layout.height < 0;
        const uint32_t height = static_cast<uint32_t>(topDown ? -layout.height : layout.height);
        const uint16_t rasterBits = testCase.rasterBits;
        EXPECT_EQ(image.width, uint32_t(layout.width));
        EXPECT_EQ(image.height, height);
        EXPECT_EQ(image.bitsPerPixel, rasterBits);
        EXPECT_EQ(image.pixelOrder, 1) << "BMP pixels are stored blue first";
        // Only a mapped file is read in place; a pipe's bytes are always read into buffers.
        EXPECT_EQ(image.bandsInInput, testCase.expectInPlace && kind == InputKind::kFile);

        const size_t stride = StrideOf(layout.width, rasterBits);
        const size_t rowBytes = size_t(layout.width) * rasterBits / 8;
        ASSERT_GE(image.pixels.size(), (height - 1) * stride + rowBytes);
        for (uint32_t y = 0; y < height; ++y) {
            // Image row y from the top is stored row y of a top-down file, and in the raster it
            // is the (height - 1 - y)th row in memory.
            const size_t storedRow = topDown ? y : height - 1 - y;
            const uint8_t* rasterRow = image.pixels.data() + (height - 1 - y) * stride;
            ASSERT_EQ(std::vector<uint8_t>(rasterRow, rasterRow + rowBytes),
                      ExpectedRasterRow(testCase, storedRow))
                << "row " << y;
        }
    }
}

// The encoder's own 16-bit input would keep the top 5 bits (31 -> 248): the reader scales each
// channel to the full 8-bit range instead, v * 255 / 31 to the nearest.
TEST(BmpReader, FiveBitChannelsAreScaledToTheFullEightBits) {
    struct Level {
        unsigned fiveBits;
        uint8_t eightBits;
    };
    // 255 / 31 = 8.2258...: 1 -> 8.23, 4 -> 32.90, 15 -> 123.39, 16 -> 131.61, 30 -> 246.77.
    const Level levels[] = {{0, 0}, {1, 8}, {4, 33}, {15, 123}, {16, 132}, {30, 247}, {31, 255}};
    BmpLayout layout;
    layout.width = std::size(levels);
    layout.height = 1;
    layout.bitCount = 16;
    layout.pixels.assign(StrideOf(layout.width, 16), 0);
    // Pixel i: red, green and blue from three different levels; bit 15 set, which is unused.
    const auto levelAt = [&](size_t index) { return levels[index % std::size(levels)]; };
    for (size_t x = 0; x < std::size(levels); ++x) {
        const unsigned pixel = 0x8000 | levelAt(x).fiveBits << 10 | levelAt(x + 1).fiveBits << 5 |
                               levelAt(x + 2).fiveBits;
        layout.pixels[2 * x] = static_cast<uint8_t>(pixel);
        layout.pixels[2 * x + 1] = static_cast<uint8_t>(pixel >> 8);
    }
    const std::vector<uint8_t> file = BuildBmp(layout);
    RasterImage image;
    std::string error;
    ASSERT_TRUE(ReadImage(file, image, error)) << error;
    for (uint32_t x = 0; x < image.width; ++x) {
        SCOPED_TRACE(x);
        const Rgb expected{levelAt(x).eightBits, levelAt(x + 1).eightBits,
                           levelAt(x + 2).eightBits};
        EXPECT_EQ(RasterPixel(image, x, 0), expected);
    }
}

// Literal bytes, so that the bit order is not the test's own reading: a 1-bit and a 4-bit row,
// each ending in a partly used byte whose unused bits are set.
TEST(BmpReader, PackedPixelsAreReadLeftmostFromTheHighBits) {
    struct Case {
        const char* name;
        uint16_t bitCount;
        std::vector<std::array<uint8_t, 4>> palette;
        std::vector<uint8_t> row;  // one stored row, padding included
        std::vector<uint8_t> levels;
    };
    const Case cases[] = {
        {"1-bit",
         1,
         kBlackAndWhite,
         {0b10110010, 0b01111111, 0, 0},
         {255, 0, 255, 255, 0, 0, 255, 0, 0, 255}},
        {"4-bit", 4, GreyPaletteOf(16, SixteenthLevel), {0x1F, 0x7A, 0, 0}, {17, 255, 119}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        BmpLayout layout;
        layout.width = int32_t(testCase.levels.size());
        layout.height = 1;
        layout.bitCount = testCase.bitCount;
        layout.palette = testCase.palette;
        layout.pixels = testCase.row;
        const std::vector<uint8_t> file = BuildBmp(layout);
        RasterImage image;
        std::string error;
        ASSERT_TRUE(ReadImage(file, image, error)) << error;
        ASSERT_EQ(image.bitsPerPixel, 8);
        EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(),
                                       image.pixels.begin() + ptrdiff_t(testCase.levels.size())),
                  testCase.levels);
    }
}

struct RejectCase {
    const char* name;
    BmpLayout layout;
    std::function<void(std::vector<uint8_t>&)> corrupt;  // applied to the built file, if set
    const char* expectedWords;
};

std::vector<RejectCase> RejectCases() {
    std::vector<RejectCase> cases;
    const auto with = [](BmpLayout layout, auto change) {
        change(layout);
        return layout;
    };
    const BmpLayout valid = PatternBmp(3, 2, 24);
    cases.push_back({"16-bit masks with 6 bits of red",
                     with(PatternBmp(2, 2, 16),
                          [](BmpLayout& s) {
                              s.compression = 3;
                              s.masks = {0xFC00, 0x03E0, 0x001F};
                          }),
                     nullptr, "bit-field masks red 0xFC00"});
    cases.push_back({"32-bit masks in another order", with(PatternBmp(2, 2, 32), [](BmpLayout& s) {
                         s.compression = 3;
                         s.masks = {0x0000FF, 0x00FF00, 0xFF0000};
                     }), nullptr, "bit-field masks red 0x00FF"});
    cases.push_back({"bit fields on a 24-bit bitmap", with(valid, [](BmpLayout& s) {
                         s.compression = 3;
                         s.masks = {0xFF0000, 0x00FF00, 0x0000FF};
                     }), nullptr, "only valid for 16- and 32-bit"});
    cases.push_back(
        {"RLE8", with(GreyBmp(2, 2, 256, IdentityLevel), [](BmpLayout& s) { s.compression = 1; }),
         nullptr, "compressed with RLE8 (run-length"});
    cases.push_back(
        {"RLE4",
         with(IndexedBmp(2, 2, 4, ColourPaletteOf(16)), [](BmpLayout& s) { s.compression = 2; }),
         nullptr, "compressed with RLE4 (run-length"});
    cases.push_back({"PNG inside", with(valid, [](BmpLayout& s) { s.compression = 5; }), nullptr,
                     "embedded PNG stream"});
    cases.push_back({"bit count 2", with(valid, [](BmpLayout& s) { s.bitCount = 2; }), nullptr,
                     "bit count 2 is invalid"});
    cases.push_back({"bit count 12", with(valid, [](BmpLayout& s) { s.bitCount = 12; }), nullptr,
                     "bit count 12 is invalid"});
    cases.push_back({"two planes", with(valid, [](BmpLayout& s) { s.planes = 2; }), nullptr,
                     "plane count is 2"});
    cases.push_back({"zero width", with(valid, [](BmpLayout& s) { s.width = 0; }), nullptr,
                     "width 0 is invalid"});
    cases.push_back({"negative width", with(valid, [](BmpLayout& s) { s.width = -3; }), nullptr,
                     "width -3 is invalid"});
    cases.push_back({"zero height", with(valid, [](BmpLayout& s) { s.height = 0; }), nullptr,
                     "must be 1..65535"});
    cases.push_back({"most negative height", with(valid, [](BmpLayout& s) {
                         s.height = std::numeric_limits<int32_t>::min();
                     }), nullptr, "3x2147483648"});
    cases.push_back({"width over 65535", with(valid, [](BmpLayout& s) { s.width = 65536; }),
                     nullptr, "must be 1..65535"});
    // A header that claims a huge image must fail on the file length, before any allocation.
    cases.push_back({"huge top-down image in a small file", with(valid, [](BmpLayout& s) {
                         s.width = 65535;
                         s.height = -65535;
                         s.bitCount = 8;
                         s.palette = GreyPaletteOf(256, IdentityLevel);
                     }), nullptr, "truncated"});
    cases.push_back({"one pixel byte missing", with(valid, [](BmpLayout& s) {
                         s.pixels.erase(s.pixels.end() - 4, s.pixels.end());
                     }), nullptr, "needs 21 bytes"});
    cases.push_back({"pixel offset past the end", valid,
                     [](std::vector<uint8_t>& file) { file[11] = 0x10; }, "beyond the end"});
    cases.push_back({"pixel offset inside the palette",
                     with(GreyBmp(2, 2, 256, IdentityLevel),
                          [](BmpLayout& s) { s.pixelOffset = 14 + 40 + 100; }),
                     nullptr, "inside the headers"});
    cases.push_back({"palette larger than 256", with(GreyBmp(2, 2, 256, IdentityLevel),
                                                     [](BmpLayout& s) { s.coloursUsed = 300; }),
                     nullptr, "at most 256"});
    cases.push_back(
        {"4-bit palette larger than 16",
         with(IndexedBmp(2, 2, 4, ColourPaletteOf(16)), [](BmpLayout& s) { s.coloursUsed = 17; }),
         nullptr, "4-bit BMP claims a palette of 17 entries; at most 16"});
    cases.push_back({"pixel value outside a short palette",
                     with(GreyBmp(2, 2, 4, IdentityLevel), [](BmpLayout& s) {
                         std::fill(s.pixels.begin(), s.pixels.end(), 0);
                         s.pixels[1] = 4;
                     }),
                     nullptr, "value 4, outside its 4-entry palette"});
    // Bit 9 of the bottom row, the top row of the image but one.
    cases.push_back({"1-bit index past a one-entry palette",
                     with(IndexedBmp(12, 2, 1, {{0, 0, 0, 0}}),
                          [](BmpLayout& s) {
                              std::fill(s.pixels.begin(), s.pixels.end(), 0);
                              s.pixels[1] = 0x40;
                          }),
                     nullptr,
                     "1-bit BMP pixel at column 9, row 1 from the top has value 1, "
                     "outside its 1-entry palette"});
    // The third pixel of the second stored row of a top-down bitmap: the high half of byte 1.
    cases.push_back({"4-bit index past a 5-entry palette, top-down",
                     with(IndexedBmp(3, -2, 4, ColourPaletteOf(5)),
                          [](BmpLayout& s) {
                              std::fill(s.pixels.begin(), s.pixels.end(), 0);
                              s.pixels[4 + 1] = 0x94;
                          }),
                     nullptr,
                     "4-bit BMP pixel at column 2, row 1 from the top has value 9, "
                     "outside its 5-entry palette"});
    cases.push_back(
        {"OS/2 16-bit", Os2(PatternBmp(2, 2, 16)), nullptr, "OS/2 BMP bit count 16 is invalid"});
    cases.push_back({"OS/2 header cut off by the end of the file", Os2(PatternBmp(2, 2, 24)),
                     [](std::vector<uint8_t>& file) { file.resize(14 + 10); },
                     "ends inside its 12-byte info header"});
    cases.push_back({"OS/2 palette cut off by the end of the file",
                     Os2(IndexedBmp(2, 2, 8, ColourPaletteOf(256))),
                     [](std::vector<uint8_t>& file) { file.resize(14 + 12 + 3 * 255 + 2); },
                     "ends inside its 256-entry palette"});
    cases.push_back({"OS/2 pixel offset inside the palette",
                     with(Os2(IndexedBmp(2, 2, 4, ColourPaletteOf(16))),
                          [](BmpLayout& s) { s.pixelOffset = 14 + 12 + 16 * 3 - 1; }),
                     nullptr, "inside the headers, which end at 74"});
    cases.push_back({"info header size 20", valid,
                     [](std::vector<uint8_t>& file) { file[14] = 20; }, "header size 20"});
    cases.push_back({"info header longer than the file", valid,
                     [](std::vector<uint8_t>& file) { file[15] = 1; }, "ends inside its"});
    cases.push_back({"palette cut off by the end of the file",
                     GreyBmp(2, 2, 256, IdentityLevel),
                     [](std::vector<uint8_t>& file) { file.resize(14 + 40 + 100); },
                     "ends inside its 256-entry palette"});
    cases.push_back({"masks cut off by the end of the file", with(PatternBmp(2, 2, 16), [](BmpLayout& s) {
                         s.compression = 3;
                         s.masks = {0x7C00, 0x03E0, 0x001F};
                     }), [](std::vector<uint8_t>& file) { file.resize(14 + 40 + 6); },
                     "bit-field masks"});
    cases.push_back({"not a bitmap", valid, [](std::vector<uint8_t>& file) { file[1] = 'A'; },
                     "unrecognised input format"});
    cases.push_back({"file header only", valid, [](std::vector<uint8_t>& file) { file.resize(16); },
                     "file header"});
    return cases;
}

TEST(BmpReader, RefusedBitmapsNameTheReason) {
    for (const InputKind kind : {InputKind::kFile, InputKind::kPipe})
    for (const RejectCase& testCase : RejectCases()) {
        SCOPED_TRACE(std::string(testCase.name) +
                     (kind == InputKind::kFile ? " from a file" : " from a pipe"));
        std::vector<uint8_t> file = BuildBmp(testCase.layout);
        if (testCase.corrupt) {
            testCase.corrupt(file);
        }
        // An exact-size copy lets the sanitizer catch any read past the end.
        const std::vector<uint8_t> exact(file.begin(), file.end());
        RasterImage image;
        std::string error;
        EXPECT_FALSE(ReadImage(exact, image, error, kind));
        EXPECT_NE(error.find(testCase.expectedWords), std::string::npos) << error;
    }
}

// Every prefix of a valid file: the reader succeeds exactly when the prefix holds the headers
// and (height - 1) full strides plus one row of pixel bytes, and never reads past the prefix.
TEST(BmpReader, EveryTruncationFailsCleanlyUntilThePixelsAreComplete) {
    for (const BmpLayout& layout :
         {PatternBmp(3, 2, 24), GreyBmp(3, -3, 16, SixteenthLevel),
          IndexedBmp(13, 2, 1, kBlackAndWhite), Os2(IndexedBmp(5, 2, 4, ColourPaletteOf(16)))}) {
        BmpLayout clean = layout;
        if (layout.bitCount == 8) {
            std::fill(clean.pixels.begin(), clean.pixels.end(), 3);
        }
        const std::vector<uint8_t> file = BuildBmp(clean);
        const size_t stride = StrideOf(clean.width, clean.bitCount);
        const size_t rows = size_t(clean.height < 0 ? -clean.height : clean.height);
        const size_t complete =
            BmpPixelOffset(clean) + (rows - 1) * stride + RowBytesOf(clean.width, clean.bitCount);
        for (const InputKind kind : {InputKind::kFile, InputKind::kPipe}) {
            for (size_t length = 0; length <= file.size(); ++length) {
                const std::vector<uint8_t> prefix(file.begin(), file.begin() + ptrdiff_t(length));
                RasterImage image;
                std::string error;
                EXPECT_EQ(ReadImage(prefix, image, error, kind), length >= complete)
                    << (kind == InputKind::kFile ? "file" : "pipe") << ", length " << length
                    << ": " << error;
            }
        }
    }
}

// Random single-byte changes to the headers of valid files: whatever the reader decides, an
// accepted image's bands must hold its rows, each once, and lie wholly inside the file or the
// reader's own buffers.
TEST(BmpReader, CorruptedHeadersNeverYieldARasterOutsideItsBytes) {
    uint32_t random = 12345;
    const auto next = [&random] {
        random = random * 1103515245u + 12345u;
        return random >> 8;
    };
    const std::vector<BmpLayout> seeds = {PatternBmp(5, 3, 24),
                                          PatternBmp(3, -2, 16),
                                          GreyBmp(4, 2, 256, ReversedLevel),
                                          PatternBmp(2, 2, 32),
                                          IndexedBmp(13, 2, 1, kBlackAndWhite),
                                          IndexedBmp(7, -3, 4, ColourPaletteOf(16)),
                                          Os2(IndexedBmp(3, 2, 8, ColourPaletteOf(256)))};
    for (int trial = 0; trial < 4000; ++trial) {
        std::vector<uint8_t> file = BuildBmp(seeds[trial % seeds.size()]);
        const size_t headerBytes = std::min<size_t>(file.size(), 14 + 40 + 16);
        for (int change = 0; change < 1 + trial % 3; ++change) {
            file[next() % headerBytes] = static_cast<uint8_t>(next());
        }
        RasterImage image;
        std::string error;
        if (!ReadImage(file, image, error)) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        // Every row of every band was read when it was gathered (AddressSanitizer stops a read
        // outside the file or the reader's buffers), and the bands kept their contract.
        ASSERT_TRUE(image.contractBreach.empty()) << "trial " << trial << ": " << image.contractBreach;
    }
}

}  // namespace
