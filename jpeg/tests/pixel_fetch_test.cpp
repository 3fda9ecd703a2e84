#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "context/encode_status.h"
#include "pixels/colour_conversion.h"
#include "pixels/fetch_mcu.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

TEST(RgbToYCbCr, ListedValues) {
    struct Case {
        uint8_t r, g, b;
        uint8_t y, cb, cr;
    };
    const Case cases[] =
        {
            {0, 0, 0, 0, 128, 128},         {255, 255, 255, 255, 128, 128},
            {255, 0, 0, 77, 85, 255},       {0, 0, 255, 29, 255, 107},
            {0, 255, 0, 149, 43, 21},  // an arithmetic shift, not a truncating division
            {248, 0, 0, 75, 86, 252},       {0, 0, 248, 28, 252, 108},
            {248, 248, 248, 248, 128, 128},
        };
    for (const Case& c : cases) {
        const YCbCr s = RgbToYCbCr(c.r, c.g, c.b);
        EXPECT_EQ(s.y, c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(s.cb, c.cb) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(s.cr, c.cr) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    for (int v = 0; v < 256; ++v) {
        const YCbCr s = RgbToYCbCr(v, v, v);
        EXPECT_EQ(s.y, v);
        EXPECT_EQ(s.cb, 128);
        EXPECT_EQ(s.cr, 128);
    }
}

// The colour fetch converts whole lines in 16-bit arithmetic: it must give
// RgbToYCbCr's result for every colour.
TEST(ConvertPixel16, EqualsRgbToYCbCrForEveryColour) {
    for (uint32_t r = 0; r < 256; ++r) {
        for (uint32_t g = 0; g < 256; ++g) {
            for (uint32_t b = 0; b < 256; ++b) {
                uint8_t y = 0, cb = 0, cr = 0;
                ConvertPixel16(static_cast<uint16_t>(r), static_cast<uint16_t>(g),
                               static_cast<uint16_t>(b), &y, &cb, &cr);
                const YCbCr s = RgbToYCbCr(int32_t(r), int32_t(g), int32_t(b));
                ASSERT_EQ(y, s.y) << r << "," << g << "," << b;
                ASSERT_EQ(cb, s.cb) << r << "," << g << "," << b;
                ASSERT_EQ(cr, s.cr) << r << "," << g << "," << b;
            }
        }
    }
}

// The planes handed to the assembler by the last fetch.
struct CapturedPlanes {
    uint8_t y[256];
    uint8_t cb[256];
    uint8_t cr[256];
    int calls = 0;
};
CapturedPlanes captured;

void CapturePlanes(McuBuffer*, const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
    std::memcpy(captured.y, y, 256);
    std::memcpy(captured.cb, cb, 256);
    std::memcpy(captured.cr, cr, 256);
    ++captured.calls;
}

// A context over a caller-built bottom-up raster, with a grid over the image.
struct FetchFixture {
    FetchFixture(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint8_t mcuWidth,
                 uint8_t mcuHeight)
        : rowStride(((width * bytesPerPixel * 8 + 31) / 32) * 4),
          raster(size_t{rowStride} * height, 0) {
        context.status = &status;
        context.width = width;
        context.height = height;
        context.rasterData = raster.data();
        context.rasterSize = raster.size();
        context.firstRowOffset = int64_t{height - 1} * rowStride;
        context.rowStep = -int64_t{rowStride};
        context.mcuWidth = mcuWidth;
        context.mcuHeight = mcuHeight;
        SetMcusPerRow(&context, (width + mcuWidth - 1) / mcuWidth);
        context.assembleMcu = CapturePlanes;
        captured.calls = 0;
    }
    // Pixel (x, y) of the image, y from the top.
    uint8_t* Pixel(uint32_t x, uint32_t y, uint32_t bytesPerPixel) {
        return raster.data() + size_t{context.height - 1 - y} * rowStride + x * bytesPerPixel;
    }
    uint32_t rowStride;
    std::vector<uint8_t> raster;
    uint16_t status = kStatusBase;
    EncoderContext context = {};
    McuBuffer mcu = {};
};

TEST(FetchMcu, SixteenBitFieldsByPixelOrder) {
    struct Case {
        uint16_t pixel;
        FetchMcuFunction fetch;
        uint8_t y, cb, cr;
    };
    const Case cases[] = {
        {0x7C00, FetchMcuBgr16, 75, 86, 252},    // bits 10-14: red when blue-first
        {0x7C00, FetchMcuRgb16, 28, 252, 108},   // blue when red-first
        {0x8000, FetchMcuRgb16, 0, 128, 128},    // bit 15 is ignored
        {0xFFFF, FetchMcuBgr16, 248, 128, 128},  // white is 248
        {0x001F, FetchMcuRgb16, 75, 86, 252},
    };
    for (const Case& c : cases) {
        FetchFixture f(1, 1, 2, 8, 8);
        f.raster[0] = static_cast<uint8_t>(c.pixel);
        f.raster[1] = static_cast<uint8_t>(c.pixel >> 8);
        ASSERT_EQ(c.fetch(&f.context, &f.mcu), 1);
        ASSERT_EQ(captured.calls, 1);
        EXPECT_EQ(captured.y[0], c.y) << std::hex << c.pixel;
        EXPECT_EQ(captured.cb[0], c.cb) << std::hex << c.pixel;
        EXPECT_EQ(captured.cr[0], c.cr) << std::hex << c.pixel;
    }
}

TEST(FetchMcu, ByteOrderOfColourFormats) {
    struct Case {
        uint32_t bytesPerPixel;
        FetchMcuFunction fetch;
        std::array<uint8_t, 4> bytes;
    };
    // Every case holds pure red.
    const Case cases[] = {
        {3, FetchMcuRgb24, {255, 0, 0, 0}},
        {3, FetchMcuBgr24, {0, 0, 255, 0}},
        {4, FetchMcuRgb32, {255, 0, 0, 0x99}},
        {4, FetchMcuBgr32, {0, 0, 255, 0x99}},
    };
    for (const Case& c : cases) {
        FetchFixture f(1, 1, c.bytesPerPixel, 8, 8);
        std::memcpy(f.raster.data(), c.bytes.data(), c.bytesPerPixel);
        ASSERT_EQ(c.fetch(&f.context, &f.mcu), 1);
        EXPECT_EQ(captured.y[0], 77);
        EXPECT_EQ(captured.cb[0], 85);
        EXPECT_EQ(captured.cr[0], 255);
    }
}

TEST(FetchMcu, OnePixelFillsEveryPlaneEntry) {
    FetchFixture colour(1, 1, 3, 16, 16);
    colour.raster[0] = 0;
    colour.raster[1] = 255;
    colour.raster[2] = 0;
    ASSERT_EQ(FetchMcuRgb24(&colour.context, &colour.mcu), 1);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(captured.y[i], 149);
        ASSERT_EQ(captured.cb[i], 43);
        ASSERT_EQ(captured.cr[i], 21);
    }

    FetchFixture grey(1, 1, 1, 8, 8);
    grey.raster[0] = 201;
    ASSERT_EQ(FetchMcuGrey8(&grey.context, &grey.mcu), 1);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(grey.mcu.blocks[0][i], 201) << i;
    }
}

// Width 17, height 9 with 16x16 MCUs: the second MCU has one real column and
// seven real lines; the rest repeat the last column and the bottom row.
TEST(FetchMcu, EdgesRepeatTheLastColumnAndRow) {
    FetchFixture f(17, 9, 3, 16, 16);
    for (uint32_t y = 0; y < 9; ++y) {
        for (uint32_t x = 0; x < 17; ++x) {
            uint8_t* p = f.Pixel(x, y, 3);
            p[0] = static_cast<uint8_t>(10 * y);  // grey steps: Y = 10 y
            p[1] = static_cast<uint8_t>(10 * y);
            p[2] = static_cast<uint8_t>(10 * y);
        }
        f.Pixel(16, y, 3)[0] = 255;  // the last column is reddish
    }
    f.context.mcuIndex = 1;
    ASSERT_EQ(FetchMcuRgb24(&f.context, &f.mcu), 1);
    for (uint32_t line = 0; line < 16; ++line) {
        const uint32_t imageRow = line < 9 ? line : 8;
        const YCbCr expected = RgbToYCbCr(255, 10 * imageRow, 10 * imageRow);
        for (uint32_t x = 0; x < 16; ++x) {
            ASSERT_EQ(captured.y[line * 16 + x], expected.y) << line << "," << x;
            ASSERT_EQ(captured.cr[line * 16 + x], expected.cr) << line << "," << x;
        }
    }

    // The grey fetch repeats the same way.
    FetchFixture g(9, 3, 1, 8, 8);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 9; ++x) {
            *g.Pixel(x, y, 1) = static_cast<uint8_t>(16 * y + x);
        }
    }
    g.context.mcuIndex = 1;
    ASSERT_EQ(FetchMcuGrey8(&g.context, &g.mcu), 1);
    for (uint32_t line = 0; line < 8; ++line) {
        const uint32_t imageRow = line < 3 ? line : 2;
        for (uint32_t x = 0; x < 8; ++x) {
            ASSERT_EQ(g.mcu.blocks[0][line * 8 + x], 16 * imageRow + 8) << line << "," << x;
        }
    }
}

TEST(FetchMcu, TopImageRowIsTheLastRowInMemory) {
    FetchFixture f(2, 3, 3, 8, 8);
    const size_t lastRow = size_t{f.rowStride} * 2;
    f.raster[lastRow] = 255;  // pixel (0, top) red; every other pixel black
    ASSERT_EQ(FetchMcuRgb24(&f.context, &f.mcu), 1);
    EXPECT_EQ(captured.y[0], 77);
    EXPECT_EQ(captured.y[8], 0);   // line 1
    EXPECT_EQ(captured.y[16], 0);  // line 2
}

TEST(FetchMcu, ShortRasterFailsBeforeReading) {
    // Colour: a line ending past the source ORs 0x05 before the assembler runs.
    FetchFixture colour(4, 2, 3, 8, 8);
    colour.context.rasterSize = colour.rowStride + 4 * 3 - 1;
    EXPECT_EQ(FetchMcuRgb24(&colour.context, &colour.mcu), 0);
    EXPECT_EQ(colour.status, kStatusBase | kStatusBufferEnd);
    EXPECT_EQ(captured.calls, 0);

    // Grey, a line starting at the end: no status bit.
    FetchFixture grey(9, 2, 1, 8, 8);
    grey.context.rasterSize = grey.rowStride + 8;
    grey.context.mcuIndex = 1;  // its first column is x = 8, at offset rowStride + 8
    EXPECT_EQ(FetchMcuGrey8(&grey.context, &grey.mcu), 0);
    EXPECT_EQ(grey.status, kStatusBase);

    // Grey, a line starting inside but running out: 0x05.
    FetchFixture greyInside(10, 2, 1, 8, 8);
    greyInside.context.rasterSize = greyInside.rowStride + 9;
    greyInside.context.mcuIndex = 1;
    EXPECT_EQ(FetchMcuGrey8(&greyInside.context, &greyInside.mcu), 0);
    EXPECT_EQ(greyInside.status, kStatusBase | kStatusBufferEnd);
}

TEST(FetchMcu, McuOutsideTheImageIsRefusedWithoutStatus) {
    FetchFixture f(8, 8, 3, 8, 8);
    f.context.mcuIndex = 1;  // one MCU per row: this one starts at row 8
    EXPECT_EQ(FetchMcuRgb24(&f.context, &f.mcu), 0);
    EXPECT_EQ(FetchMcuGrey8(&f.context, &f.mcu), 0);
    EXPECT_EQ(f.status, kStatusBase);
}

TEST(FetchMcu, GreyRequiresEightByEight) {
    FetchFixture f(16, 16, 1, 16, 16);
    EXPECT_EQ(FetchMcuGrey8(&f.context, &f.mcu), 0);
    EXPECT_EQ(f.status, kStatusBase);
}

// Regression: a raster offset taken in 32 bits wraps near 4 GiB and points
// back into the buffer; the fetch must see that the line is far past its end.
// Offsets below the window's start are as far outside it.
TEST(FetchMcu, LinesOutsideTheWindowAreNotReadWhereverTheOffsetsPoint) {
    FetchFixture f(16, 1, 4, 16, 16);
    f.context.firstRowOffset = UINT32_MAX - 15;  // the line would end at 2^32 + 48
    EXPECT_EQ(FetchMcuRgb32(&f.context, &f.mcu), 0);
    EXPECT_EQ(f.status, kStatusBase | kStatusBufferEnd);
    EXPECT_EQ(captured.calls, 0);

    FetchFixture tall(16, 3, 4, 8, 8);
    tall.context.rowStep = -(int64_t{1} << 31);
    tall.context.firstRowOffset = int64_t{1} << 32;  // line 0 at 2^32: 0 if wrapped
    tall.context.rasterSize = 64;
    EXPECT_EQ(FetchMcuRgb32(&tall.context, &tall.mcu), 0);
    EXPECT_EQ(tall.status, kStatusBase | kStatusBufferEnd);

    // Top-down rows whose first lies before the window: line 0 at offset -64.
    FetchFixture before(8, 3, 4, 8, 8);
    before.context.rowStep = 32;
    before.context.firstRowOffset = -64;
    EXPECT_EQ(FetchMcuRgb32(&before.context, &before.mcu), 0);
    EXPECT_EQ(before.status, kStatusBase | kStatusBufferEnd);
    FetchFixture greyBefore(8, 3, 1, 8, 8);
    greyBefore.context.rowStep = 8;
    greyBefore.context.firstRowOffset = -8;
    EXPECT_EQ(FetchMcuGrey8(&greyBefore.context, &greyBefore.mcu), 0);
    EXPECT_EQ(captured.calls, 0);
}

}  // namespace
