// The SSE4, AVX2 and AVX-512 transforms and quantizations against the
// portable ForwardDct and QuantizeBlock, which define the results. Each runs
// wherever the machine has its level.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "context/block_layout.h"
#include "context/cpu_level.h"
#include "dct/forward_dct.h"
#include "dct/quantize_block.h"

#if QUARNEL_X86_VECTOR
#include "dct/forward_dct_block.h"
#include "dct/forward_dct_avx512.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The widths that transform one block a call, each test run for both.
class BlockTransformTest : public testing::TestWithParam<const BlockTransform*> {
protected:
    void SetUp() override {
        if (DetectedCpuLevel() < GetParam()->level) {
            GTEST_SKIP() << "this processor has no " << GetParam()->name << " level";
        }
    }
    const BlockTransform& width() const { return *GetParam(); }
};

std::string WidthName(const testing::TestParamInfo<const BlockTransform*>& width) {
    return width.param->name;
}

INSTANTIATE_TEST_SUITE_P(Widths, BlockTransformTest,
                         testing::Values(&kBlockTransformSse4, &kBlockTransformAvx2), WidthName);

using Block = std::array<uint8_t, 64>;

void ExpectSameTransform(const BlockTransform& width, const Block& samples) {
    int32_t expected[64];
    ForwardDct(expected, samples.data());
    int16_t actual[64];
    width.forwardDct(actual, samples.data());
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(actual[i], expected[i]) << "coefficient " << i;
    }
}

// Random blocks, and the blocks that drive each coefficient to its extremes:
// samples 0 or 255 by the sign of that coefficient's cosine pattern (and the
// inverse). These reach the largest intermediate sums of the 16-bit lanes.
TEST_P(BlockTransformTest, TransformMatchesThePortableTransform) {
    std::mt19937 random(7);
    Block samples;
    for (int trial = 0; trial < 20000; ++trial) {
        const int range = trial % 3 == 0 ? 256 : (trial % 3 == 1 ? 2 : 16);
        const int base = trial % 3 == 2 ? int(random() % 240) : 0;
        for (uint8_t& s : samples) {
            s = static_cast<uint8_t>(range == 2 ? (random() & 1) * 255 : base + random() % range);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSameTransform(width(), samples)) << "trial " << trial;
    }
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            for (int sign = 0; sign < 2; ++sign) {
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        const double basis = std::cos((2 * x + 1) * u * kPi / 16) *
                                             std::cos((2 * y + 1) * v * kPi / 16);
                        samples[8 * y + x] = (basis >= 0) != (sign == 1) ? 255 : 0;
                    }
                }
                ASSERT_NO_FATAL_FAILURE(ExpectSameTransform(width(), samples)) << u << "," << v;
            }
        }
    }
}

// Every divisor the tables can hold (8 times 1..255) against every 16-bit
// transform value, which covers every value the transform can produce.
TEST_P(BlockTransformTest, QuantizationEqualsDivisionForEveryDivisorAndDividend) {
    QuantTable table = {};
    QuantReciprocals reciprocals;
    for (uint32_t divisor = 8; divisor <= 2040; divisor += 8) {
        for (uint16_t& d : table.divisor) {
            d = static_cast<uint16_t>(divisor);
        }
        PrepareQuantReciprocals(&table, CoefficientLayout::kVectorRows, &reciprocals);
        for (int32_t first = -32768; first < 32768; first += 64) {
            int16_t transform[64];
            int32_t transform32[64];
            for (int i = 0; i < 64; ++i) {
                transform[i] = static_cast<int16_t>(first + i);
                transform32[i] = first + i;
            }
            int16_t expected[64];
            int16_t actual[64];
            QuantizeBlock(expected, transform32, &table);
            width().quantizeBlock(actual, transform, &reciprocals);
            for (int i = 0; i < 64; ++i) {
                if (actual[i] != expected[i]) {
                    FAIL() << transform32[i] << " / " << divisor << ": " << actual[i]
                           << " instead of " << expected[i];
                }
            }
        }
    }
}

// Each entry of a table is used at its own natural position.
TEST_P(BlockTransformTest, QuantizationUsesEachEntryAtItsPosition) {
    QuantTable table = {};
    int32_t transform32[64];
    int16_t transform[64];
    for (int i = 0; i < 64; ++i) {
        table.divisor[i] = static_cast<uint16_t>(8 * (i + 1));
        transform32[i] = 1000 - 31 * i;
        transform[i] = static_cast<int16_t>(transform32[i]);
    }
    QuantReciprocals reciprocals;
    PrepareQuantReciprocals(&table, CoefficientLayout::kVectorRows, &reciprocals);
    int16_t expected[64];
    int16_t actual[64];
    QuantizeBlock(expected, transform32, &table);
    width().quantizeBlock(actual, transform, &reciprocals);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(actual[i], expected[i]) << i;
    }
}

// The fused transform and quantization gives ForwardDct + QuantizeBlock, and
// its mask marks exactly the nonzero coefficients in zigzag order.
TEST_P(BlockTransformTest, FusedStepMatchesThePortableStagesAndMarksNonzeros) {
    std::mt19937 random(11);
    QuantTable table = {};
    for (int trial = 0; trial < 5000; ++trial) {
        const uint32_t scale = 1 + random() % 255;
        for (int i = 0; i < 64; ++i) {
            table.divisor[i] =
                static_cast<uint16_t>(8 * std::min<uint32_t>(255, 1 + (scale * (i + 4)) / 16));
        }
        QuantReciprocals reciprocals;
        PrepareQuantReciprocals(&table, CoefficientLayout::kVectorRows, &reciprocals);
        Block samples;
        const int spread = 1 + int(random() % 256);
        const int base = int(random() % (257 - spread));
        for (uint8_t& s : samples) {
            s = static_cast<uint8_t>(base + random() % spread);
        }
        int32_t transform[64];
        int16_t expected[64];
        ForwardDct(transform, samples.data());
        QuantizeBlock(expected, transform, &table);
        int16_t actual[64];
        const uint64_t mask = width().forwardDctQuantize(samples.data(), &reciprocals, actual);
        for (int k = 0; k < 64; ++k) {
            const int natural = ZigzagOrder[k];
            ASSERT_EQ(actual[LayoutEntry(CoefficientLayout::kVectorRows, natural)],
                      expected[natural])
                << "trial " << trial << " index " << natural;
            ASSERT_EQ((mask >> k) & 1, expected[natural] != 0 ? 1u : 0u)
                << "trial " << trial << " zigzag position " << k;
        }
    }
}

// Two blocks at once, each with its own table: every pairing of a random
// block, a block of one value (the scalar shortcut applies only when both
// are), and a block of 0 and 255 along a cosine pattern (the largest sums),
// against ForwardDct + QuantizeBlock, in zigzag order with exact masks.
TEST(ForwardDctQuantizePairAvx512, MatchesThePortableStagesForBothBlocks) {
    if (DetectedCpuLevel() < CpuLevel::kAvx512) {
        GTEST_SKIP() << "this processor has no avx512 level";
    }
    std::mt19937 random(13);
    auto makeBlock = [&](int kind) {
        Block samples;
        if (kind == 0) {
            const int spread = 1 + int(random() % 256);
            const int base = int(random() % (257 - spread));
            for (uint8_t& s : samples)
                s = static_cast<uint8_t>(base + random() % spread);
        } else if (kind == 1) {
            samples.fill(static_cast<uint8_t>(random()));
        } else {
            const int u = int(random() % 8), v = int(random() % 8);
            const bool invert = random() & 1;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    const double basis =
                        std::cos((2 * x + 1) * u * kPi / 16) * std::cos((2 * y + 1) * v * kPi / 16);
                    samples[8 * y + x] = (basis >= 0) != invert ? 255 : 0;
                }
            }
        }
        return samples;
    };
    auto makeTable = [&](QuantTable& table, QuantReciprocals& reciprocals) {
        const uint32_t scale = 1 + random() % 255;
        for (int i = 0; i < 64; ++i) {
            table.divisor[i] =
                static_cast<uint16_t>(8 * std::min<uint32_t>(255, 1 + (scale * (i + 4)) / 16));
        }
        PrepareQuantReciprocals(&table, CoefficientLayout::kVectorRows, &reciprocals);
    };
    auto expectBlock = [](const Block& samples, const QuantTable& table, const int16_t* zigzag,
                          uint64_t mask) {
        int32_t transform[64];
        int16_t expected[64];
        ForwardDct(transform, samples.data());
        QuantizeBlock(expected, transform, &table);
        for (int k = 0; k < 64; ++k) {
            const int natural = ZigzagOrder[k];
            ASSERT_EQ(zigzag[k], expected[natural]) << "zigzag position " << k;
            ASSERT_EQ((mask >> k) & 1, expected[natural] != 0 ? 1u : 0u) << "zigzag position " << k;
        }
    };
    for (int trial = 0; trial < 9000; ++trial) {
        const int kindA = trial % 3, kindB = (trial / 3) % 3;
        QuantTable tableA = {}, tableB = {};
        QuantReciprocals reciprocalsA, reciprocalsB;
        makeTable(tableA, reciprocalsA);
        makeTable(tableB, reciprocalsB);
        const Block a = makeBlock(kindA);
        const Block b = makeBlock(kindB);
        ReciprocalPair pair;
        PairQuantReciprocals(reciprocalsA, reciprocalsB, &pair);
        int16_t zigzagA[64], zigzagB[64];
        uint64_t maskA = 0, maskB = 0;
        ForwardDctQuantizePairAvx512(a.data(), b.data(), &pair, zigzagA, zigzagB, &maskA, &maskB);
        ASSERT_NO_FATAL_FAILURE(expectBlock(a, tableA, zigzagA, maskA))
            << "trial " << trial << ", a";
        ASSERT_NO_FATAL_FAILURE(expectBlock(b, tableB, zigzagB, maskB))
            << "trial " << trial << ", b";
    }
}

}  // namespace
#endif
