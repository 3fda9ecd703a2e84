/*
 * Checks the state the encoder derives before it codes a scan: row stride, MCU shape, assembler
 * choice, MCU grid and the byte order of the sink. Several tests build a context through
 * ContextFixture and read its fields back; two of the grid tests then call SetUpMcuGrid, which
 * works from what SetUpContext stored and so has to come second. The last test goes through the
 * public entry point and compares its return value with the global EncodeStatus.
 */
#include <gtest/gtest.h>

#include <array>

#include "api/jpeg_encode_start.h"
#include "context/encode_status.h"
#include "core/image_setup.h"
#include "core/scan.h"
#include "core/stage_choice.h"
#include "counting_context.h"
#include "huffman/block_coder.h"
#include "pixels/fetch_mcu.h"
#include "pixels/mcu_assembly.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

// A context in count mode with the portable stage functions. The raster can stay at 16 bytes even
// for a 65535 x 65535 frame, because the tests built on this fixture only read set-up fields and
// never encode a pixel.
struct ContextFixture : CountingContext {
    ContextFixture(uint32_t width, uint32_t height, uint16_t bitsPerPixel, uint8_t sampling) {
        SetUpContext(&context, {width, height, bitsPerPixel, 75, sampling}, kOutputModeCount, 0,
                     ChooseStageFunctions(CpuLevel::kPortable, bitsPerPixel, 0, sampling));
        SetBottomUpRaster(&context, raster.data(), raster.size(), bitsPerPixel);
    }
    std::array<uint8_t, 16> raster = {};
};

// A bottom-up raster's rows are padded to 4 bytes.
TEST(BottomUpRowStride, RowsArePaddedToFourBytes) {
    struct Case {
        uint32_t width;
        uint16_t bitsPerPixel;
        int64_t rowStride;
    };
    // Three 24-bit pixels take 9 bytes and pad to 12, while four bytes need no padding. A row of
    // 65535 such pixels takes 196605 bytes and pads to 196608, far beyond 16 bits.
    const Case cases[] = {{1, 8, 4},    {1, 16, 4},  {1, 24, 4},     {1, 32, 4},
                          {3, 8, 4},    {3, 16, 8},  {3, 24, 12},    {3, 32, 12},
                          {5, 24, 16},  {65535, 8, 65536}, {65535, 24, 196608}};
    for (const Case& c : cases) {
        EXPECT_EQ(BottomUpRowStride(c.width, c.bitsPerPixel), c.rowStride)
            << c.width << " x " << c.bitsPerPixel;
    }
}

TEST(SetUpContext, FormatAndSamplingFixTheMcu) {
    struct Case {
        uint16_t bitsPerPixel;
        uint8_t sampling;
        uint8_t componentCount;
        uint8_t mcuWidth;
        uint8_t mcuHeight;
        AssembleMcuFunction assembler;
    };
    // 8-bit input gives one component, 8 x 8 MCUs and no assembler, whichever sampling is asked
    // for. In the colour cases the sampling sets the MCU: 0 gives 16 x 16, 1 gives 16 x 8, 2 gives
    // 8 x 8.
    const Case cases[] = {
        {8, 0, 1, 8, 8, nullptr},           {8, 1, 1, 8, 8, nullptr},
        {8, 2, 1, 8, 8, nullptr},           {24, 0, 3, 16, 16, AssembleMcuH2V2},
        {16, 1, 3, 16, 8, AssembleMcuH2V1}, {32, 2, 3, 8, 8, AssembleMcuH1V1},
    };
    for (const Case& c : cases) {
        ContextFixture f(4, 4, c.bitsPerPixel, c.sampling);
        EXPECT_EQ(f.context.componentCount, c.componentCount);
        EXPECT_EQ(f.context.mcuWidth, c.mcuWidth);
        EXPECT_EQ(f.context.mcuHeight, c.mcuHeight);
        EXPECT_EQ(f.context.assembleMcu, c.assembler);
        EXPECT_EQ(f.context.restartInterval, 0);
        EXPECT_EQ(f.context.outputMode, kOutputModeCount);
    }
}

TEST(SetUpContext, SwitchesTheSinkToBigEndian) {
    std::array<uint8_t, 2> out = {};
    uint16_t status = kStatusBase;
    ByteStream sink;
    InitMemoryStream(&sink, out.data(), 2, &status);
    EncoderContext context = {};
    // The sink has to be in the context before SetUpContext runs, since that call sets the byte
    // order on the sink it finds there.
    context.sink = &sink;
    context.status = &status;
    SetUpContext(&context, {1, 1, 8, 75, 0}, kOutputModeWrite, 0,
                 ChooseStageFunctions(CpuLevel::kPortable, 8, 0, 0));
    // Low byte first would leave D8 FF, which is no SOI marker.
    ASSERT_EQ(sink.write16(&sink, 0xFFD8), 1);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
}

TEST(McuGrid, RoundsUpToWholeMcus) {
    struct Case {
        uint8_t sampling;
        uint16_t mcusPerRow;
        uint32_t mcuCount;
    };
    // For 17 x 9 pixels, 16 x 16 MCUs give 2 x 1, 16 x 8 give 2 x 2 and 8 x 8 give 3 x 2.
    const Case cases[] = {{0, 2, 2}, {1, 2, 4}, {2, 3, 6}};
    for (const Case& c : cases) {
        ContextFixture f(17, 9, 24, c.sampling);
        SetUpMcuGrid(&f.context);
        EXPECT_EQ(f.context.frameWidth, 17);
        EXPECT_EQ(f.context.frameHeight, 9);
        EXPECT_EQ(f.context.mcusPerRow, c.mcusPerRow) << int(c.sampling);
        EXPECT_EQ(f.context.mcuCount, c.mcuCount) << int(c.sampling);
        EXPECT_EQ(f.context.mcuIndex, 0u);
    }
}

// The row of an MCU comes from a multiplication: it must equal the division
// for every row length the grid can have, at both ends of every row near the
// first and the last MCU numbers a grid of that row length can reach.
TEST(McuGrid, RowByMultiplicationEqualsDivision) {
    EncoderContext context = {};
    // 8192 is the longest row a grid can have: 65535 pixels in MCUs 8 pixels wide.
    for (uint32_t perRow = 1; perRow <= 8192; ++perRow) {
        SetMcusPerRow(&context, perRow);
        const uint32_t lastRow = ((uint32_t{1} << kMcuIndexBits) - 1) / perRow;
        for (uint32_t row : {0u, 1u, 2u, lastRow / 2, lastRow - 1, lastRow}) {
            for (uint32_t column : {0u, perRow / 2, perRow - 1}) {
                const uint32_t index = row * perRow + column;
                // The index limit can cut the last row short, so its middle or end column may lie
                // out of range.
                if (index >= (uint32_t{1} << kMcuIndexBits)) {
                    continue;
                }
                ASSERT_EQ(McuRowOf(&context, index), index / perRow) << perRow << " " << index;
            }
        }
    }
}

// Regression: a 16-bit sum frameWidth + mcuWidth - 1 wraps for width 65535
// and gives 0 MCUs per row.
TEST(McuGrid, Width65535Gives4096McusPerRow) {
    // The sum is 65550, and 65550 / 16 gives 4096; wrapped to 16 bits it would be 14.
    ContextFixture f(65535, 65535, 24, 0);
    SetUpMcuGrid(&f.context);
    EXPECT_EQ(f.context.mcusPerRow, 4096);
    EXPECT_EQ(f.context.mcuCount, 4096u * 4096u);

    ContextFixture grey(65535, 1, 8, 0);
    SetUpMcuGrid(&grey.context);
    EXPECT_EQ(grey.context.mcusPerRow, 8192);
    EXPECT_EQ(grey.context.mcuCount, 8192u);
}

}  // namespace

namespace {

// Each call works on its own word and leaves its final value in EncodeStatus.
TEST(EncodeStatus, HoldsTheLastCallsFinalStatus) {
    std::array<uint8_t, 64> raster = {};
    raster.fill(128);
    std::array<uint8_t, 400> out = {};
    JpegEncodeParams params = {};
    params.srcData = raster.data();
    params.srcSize = static_cast<uint32_t>(raster.size());
    params.dstData = out.data();
    params.width = 8;
    params.height = 8;
    params.bitsPerPixel = 8;
    params.quality = 50;

    // One byte cannot hold even the SOI marker, so the call fails.
    params.dstSize = 1;
    EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE), 0x2005);
    EXPECT_EQ(EncodeStatus.load(), 0x2005);

    params.dstSize = static_cast<uint32_t>(out.size());
    EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE), 0);
    // On success the return value is 0 but the status word keeps kStatusBase; in the two failing
    // calls both carry the same code.
    EXPECT_EQ(EncodeStatus.load(), kStatusBase);

    params.width = 0;
    EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE), kStatusBadDimensions);
    EXPECT_EQ(EncodeStatus.load(), kStatusBadDimensions);
}

}  // namespace
