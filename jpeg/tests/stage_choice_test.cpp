// The stage functions chosen for each CPU level, pixel format and sampling
// mode, judged by what they do: the chosen fetch must read the format's
// channels in the request's order and assemble the MCU of the sampling mode,
// at every level this machine has. A vector level must also run its own
// functions rather than silently fall back to the portable ones (the parity
// tests compare the levels' outputs; only this shows a level is really used).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "context/cpu_level.h"
#include "context/encode_status.h"
#include "context/encoder_context.h"
#include "core/image_setup.h"
#include "core/scan.h"
#include "core/stage_choice.h"
#include "counting_context.h"
#include "huffman/block_coder.h"
#include "pixels/fetch_mcu.h"
#include "quarnel.h"

#if QUARNEL_X86_VECTOR
#include "core/encode_mcus_vector.h"
#include "pixels/fetch_mcu_vector.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;
#endif

namespace {

// Colours with their YCbCr values typed from the conversion's listed values
// (pixel_fetch_test.cpp): 8-bit channels, and 5-bit fields read as v * 8.
struct Colour {
    uint8_t r, g, b;
    uint8_t y, cb, cr;
};
constexpr Colour kByteColours[] = {
    {0, 0, 0, 0, 128, 128},     {255, 255, 255, 255, 128, 128}, {255, 0, 0, 77, 85, 255},
    {0, 0, 255, 29, 255, 107},  {0, 255, 0, 149, 43, 21},
};
constexpr Colour kFieldColours[] = {
    {0, 0, 0, 0, 128, 128},
    {31, 31, 31, 248, 128, 128},
    {31, 0, 0, 75, 86, 252},
    {0, 0, 31, 28, 252, 108},
};

struct Format {
    uint16_t bitsPerPixel;
    uint8_t pixelOrder;  // 1: blue first; any other value: red first
};

// The raster is 32 x 16 pixels, whole MCUs in every mode, so that the vector
// fetches read it themselves. It is painted in 2 x 2 cells, each of one
// colour, so a chroma sample of any mode is the colour of one cell; the
// colours vary along both axes, so a misplaced line, column or block shows.
constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 16;

const Colour& CellColour(const Format& format, uint32_t x, uint32_t y) {
    const uint32_t cell = (x / 2) + 3 * (y / 2);
    if (format.bitsPerPixel == 16) {
        return kFieldColours[cell % 4];
    }
    return kByteColours[cell % 5];
}

// The bottom-up raster (rows padded to four bytes) of the pattern in the format.
std::vector<uint8_t> PaintRaster(const Format& format) {
    const uint32_t bytesPerPixel = format.bitsPerPixel / 8;
    const uint32_t stride = (kWidth * bytesPerPixel + 3) / 4 * 4;
    std::vector<uint8_t> raster(size_t{stride} * kHeight, 0);
    const bool blueFirst = format.pixelOrder == 1;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* pixel = raster.data() + size_t{kHeight - 1 - y} * stride + x * bytesPerPixel;
            const Colour& c = CellColour(format, x, y);
            // Blue first: B, G, R in memory, and red in the top field of a 16-bit pixel.
            const uint8_t first = blueFirst ? c.b : c.r;
            const uint8_t last = blueFirst ? c.r : c.b;
            switch (format.bitsPerPixel) {
                case 8:
                    pixel[0] = c.y;
                    break;
                case 16: {
                    // Little-endian, bits 10-14, 5-9 and 0-4: last, green, first.
                    const uint16_t value = static_cast<uint16_t>((last << 10) | (c.g << 5) | first);
                    pixel[0] = static_cast<uint8_t>(value);
                    pixel[1] = static_cast<uint8_t>(value >> 8);
                    break;
                }
                default:
                    pixel[0] = first;
                    pixel[1] = c.g;
                    pixel[2] = last;
                    if (bytesPerPixel == 4) {
                        pixel[3] = 0x5A;
                    }
                    break;
            }
        }
    }
    return raster;
}

// The MCU the sampling mode makes of the last MCU of the image, from the
// typed colours: luma blocks in data-unit order, then Cb, then Cr.
struct ExpectedMcu {
    int blocks = 0;
    uint8_t samples[6][64] = {};
};

ExpectedMcu ExpectMcu(const Format& format, uint8_t sampling) {
    ExpectedMcu mcu;
    if (format.bitsPerPixel == 8) {
        mcu.blocks = 1;
        for (uint32_t i = 0; i < 64; ++i) {
            mcu.samples[0][i] = CellColour(format, kWidth - 8 + i % 8, kHeight - 8 + i / 8).y;
        }
        return mcu;
    }
    const uint32_t h = sampling == QUARNEL_SAMPLING_H2V2 || sampling == QUARNEL_SAMPLING_H2V1 ? 2 : 1;
    const uint32_t v = sampling == QUARNEL_SAMPLING_H2V2 ? 2 : 1;
    const uint32_t left = kWidth - 8 * h;
    const uint32_t top = kHeight - 8 * v;
    int block = 0;
    for (uint32_t by = 0; by < v; ++by) {
        for (uint32_t bx = 0; bx < h; ++bx, ++block) {
            for (uint32_t i = 0; i < 64; ++i) {
                mcu.samples[block][i] =
                    CellColour(format, left + 8 * bx + i % 8, top + 8 * by + i / 8).y;
            }
        }
    }
    // A chroma sample covers h x v pixels, all inside one cell.
    for (uint32_t i = 0; i < 64; ++i) {
        const Colour& c = CellColour(format, left + h * (i % 8), top + v * (i / 8));
        mcu.samples[block][i] = c.cb;
        mcu.samples[block + 1][i] = c.cr;
    }
    mcu.blocks = block + 2;
    return mcu;
}

// Sets up a context for the raster with the chosen stages and fetches the last MCU.
McuBuffer FetchLastMcu(const StageFunctions& stages, const Format& format, uint8_t sampling,
                       const std::vector<uint8_t>& raster) {
    CountingContext counting;
    EncoderContext& context = counting.context;
    SetUpContext(&context, {kWidth, kHeight, format.bitsPerPixel, 75, sampling}, kOutputModeCount,
                 0, stages);
    SetBottomUpRaster(&context, raster.data(), raster.size(), format.bitsPerPixel);
    SetMcusPerRow(&context, kWidth / context.mcuWidth);
    const uint32_t mcus = context.mcusPerRow * ((kHeight + context.mcuHeight - 1) / context.mcuHeight);
    context.mcuIndex = mcus - 1;
    McuBuffer mcu;
    std::memset(&mcu, 0xEE, sizeof mcu);
    EXPECT_EQ(stages.fetchMcu(&context, &mcu), 1);
    EXPECT_EQ(counting.status, kStatusBase);
    return mcu;
}

const FetchMcuFunction kPortableFetches[] = {FetchMcuGrey8, FetchMcuRgb16, FetchMcuBgr16,
                                             FetchMcuRgb24, FetchMcuBgr24, FetchMcuRgb32,
                                             FetchMcuBgr32};

bool IsPortableFetch(FetchMcuFunction fetch) {
    for (FetchMcuFunction portable : kPortableFetches) {
        if (fetch == portable) {
            return true;
        }
    }
    return false;
}

TEST(ChooseStageFunctions, EachLevelReadsTheFormatInTheRequestedOrderAndSampling) {
    // Pixel orders 0, 2 and 255 all mean red first.
    const Format formats[] = {{8, 1},  {8, 0},  {16, 0}, {16, 1}, {16, 255},
                              {24, 0}, {24, 1}, {24, 2}, {32, 0}, {32, 1}};
    const uint8_t samplings[] = {QUARNEL_SAMPLING_H2V2, QUARNEL_SAMPLING_H2V1,
                                 QUARNEL_SAMPLING_H1V1, 3};
    for (int levelValue = 0; levelValue <= int(DetectedCpuLevel()); ++levelValue) {
        const CpuLevel level = CpuLevel(levelValue);
        for (const Format& format : formats) {
            const std::vector<uint8_t> raster = PaintRaster(format);
            for (const uint8_t sampling : samplings) {
                SCOPED_TRACE(std::string(CpuLevelName(level)) + ", " +
                             std::to_string(format.bitsPerPixel) + " bits, order " +
                             std::to_string(format.pixelOrder) + ", sampling " +
                             std::to_string(sampling));
                const StageFunctions stages =
                    ChooseStageFunctions(level, format.bitsPerPixel, format.pixelOrder, sampling);
                ASSERT_NE(stages.fetchMcu, nullptr);
                EXPECT_EQ(stages.encodeBlock, &EncodeBlock);
                if (level == CpuLevel::kPortable) {
                    EXPECT_TRUE(IsPortableFetch(stages.fetchMcu));
                    EXPECT_EQ(stages.encodeMcus, &EncodeMcus);
                } else {
                    EXPECT_FALSE(IsPortableFetch(stages.fetchMcu));
                    EXPECT_NE(stages.encodeMcus, &EncodeMcus);
                }
                const McuBuffer mcu = FetchLastMcu(stages, format, sampling, raster);
                const ExpectedMcu expected = ExpectMcu(format, sampling);
                for (int block = 0; block < expected.blocks; ++block) {
                    for (int i = 0; i < 64; ++i) {
                        ASSERT_EQ(mcu.blocks[block][i], expected.samples[block][i])
                            << "block " << block << ", sample " << i;
                    }
                }
            }
        }
    }
}

#if QUARNEL_X86_VECTOR
// The level whose instruction set a fetch function is compiled for: the
// width's table that holds it.
int FetchLevel(FetchMcuFunction fetch) {
    const std::pair<const VectorFetchFunctions*, CpuLevel> widths[] = {
        {&kFetchMcuSse4, CpuLevel::kSse4},
        {&kFetchMcuAvx2, CpuLevel::kAvx2},
        {&kFetchMcuAvx512, CpuLevel::kAvx512}};
    for (const auto& [set, level] : widths) {
        for (const auto* row : {&set->rgb16, &set->bgr16, &set->rgb24, &set->bgr24, &set->rgb32,
                                &set->bgr32}) {
            for (const FetchMcuFunction entry : *row) {
                if (entry == fetch) {
                    return int(level);
                }
            }
        }
        if (set->grey8 == fetch) {
            return int(level);
        }
    }
    return IsPortableFetch(fetch) ? int(CpuLevel::kPortable) : -1;
}

// A level must never run a wider level's function: on a processor without
// that instruction set it would fault, and no comparison of outputs on a
// machine that has it can show that. Every level runs its own MCU loop and
// fetches of its own or of a narrower vector level (the AVX-512 level has
// fetches of its own for 24- and 32-bit pixels only).
TEST(ChooseStageFunctions, NoLevelRunsAWiderLevelsFunctions) {
    const EncodeMcusFunction loops[kCpuLevelCount] = {EncodeMcus, EncodeMcusSse4, EncodeMcusAvx2,
                                                      EncodeMcusAvx512};
    for (int level = 0; level < kCpuLevelCount; ++level) {
        for (const uint16_t bits : {8, 16, 24, 32}) {
            for (const uint8_t order : {0, 1}) {
                for (const uint8_t sampling : {0, 1, 2}) {
                    SCOPED_TRACE(std::string(CpuLevelName(CpuLevel(level))) + ", " +
                                 std::to_string(bits) + " bits, order " + std::to_string(order) +
                                 ", sampling " + std::to_string(sampling));
                    const StageFunctions stages =
                        ChooseStageFunctions(CpuLevel(level), bits, order, sampling);
                    EXPECT_EQ(stages.encodeMcus, loops[level]);
                    const int fetchLevel = FetchLevel(stages.fetchMcu);
                    EXPECT_LE(fetchLevel, level);
                    EXPECT_GE(fetchLevel, level == 0 ? 0 : int(CpuLevel::kSse4));
                }
            }
        }
    }
}
#endif

TEST(ChooseStageFunctions, OtherFormatsAreRefusedAtEveryLevel) {
    for (int levelValue = 0; levelValue < kCpuLevelCount; ++levelValue) {
        for (const uint16_t bits : {0, 1, 4, 12, 15, 48}) {
            EXPECT_EQ(ChooseStageFunctions(CpuLevel(levelValue), bits, 0, 0).fetchMcu, nullptr)
                << bits << " bits";
        }
    }
}

}  // namespace
