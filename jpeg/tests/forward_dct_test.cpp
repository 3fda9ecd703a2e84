#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "dct/forward_dct.h"
#include "dct/forward_dct_quantize.h"
#include "dct/quant_reciprocals.h"
#include "dct/quantize_block.h"
#include "dct/transform_constants.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

std::array<int32_t, 64> Transform(const std::array<uint8_t, 64>& samples) {
    std::array<int32_t, 64> out{};
    ForwardDct(out.data(), samples.data());
    return out;
}

// Every fixed-point constant is its factor of cosines, times √2 and 2^13,
// rounded; the factors are worked out here from cos(k π / 16).
TEST(TransformConstants, AreTheirFactorsInThirteenFractionBits) {
    auto c = [](int k) { return std::cos(k * std::numbers::pi / 16); };
    struct Case {
        const char* name;
        int32_t constant;
        double factor;
    };
    const Case cases[] = {
        {"kFixC6", kFixC6, c(6)},
        {"kFixC2MinusC6", kFixC2MinusC6, c(2) - c(6)},
        {"kFixC2PlusC6", kFixC2PlusC6, c(2) + c(6)},
        {"kFixC3", kFixC3, c(3)},
        {"kFixT4", kFixT4, -c(1) + c(3) + c(5) - c(7)},
        {"kFixT5", kFixT5, c(1) + c(3) - c(5) + c(7)},
        {"kFixT6", kFixT6, c(1) + c(3) + c(5) - c(7)},
        {"kFixT7", kFixT7, c(1) + c(3) - c(5) - c(7)},
        {"kFixC3MinusC7", kFixC3MinusC7, c(3) - c(7)},
        {"kFixC1PlusC3", kFixC1PlusC3, c(1) + c(3)},
        {"kFixC3PlusC5", kFixC3PlusC5, c(3) + c(5)},
        {"kFixC3MinusC5", kFixC3MinusC5, c(3) - c(5)},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.constant, std::lround(std::numbers::sqrt2 * k.factor * (1 << kConstBits)))
            << k.name;
    }
}

TEST(ForwardDct, UniformBlocksHaveOnlyDc) {
    struct Case {
        uint8_t value;
        int32_t dc;
    };
    const Case cases[] = {{128, 0}, {0, 64 * -128}, {255, 64 * 127}, {100, 64 * -28}};
    for (const Case& c : cases) {
        std::array<uint8_t, 64> samples;
        samples.fill(c.value);
        const std::array<int32_t, 64> out = Transform(samples);
        EXPECT_EQ(out[0], c.dc) << int(c.value);
        for (int i = 1; i < 64; ++i) {
            EXPECT_EQ(out[i], 0) << int(c.value) << " entry " << i;
        }
    }
}

TEST(ForwardDct, RowsAreHorizontalAndColumnsVertical) {
    std::array<uint8_t, 64> horizontal;
    std::array<uint8_t, 64> vertical;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            horizontal[8 * y + x] = static_cast<uint8_t>(20 + 29 * x);
            vertical[8 * y + x] = static_cast<uint8_t>(20 + 29 * y);
        }
    }
    const std::array<int32_t, 64> h = Transform(horizontal);
    const std::array<int32_t, 64> v = Transform(vertical);
    for (int i = 0; i < 64; ++i) {
        if (i >= 8) {
            EXPECT_EQ(h[i], 0) << i;
        }
        if (i % 8 != 0) {
            EXPECT_EQ(v[i], 0) << i;
        }
    }
    EXPECT_NE(h[1], 0);
    EXPECT_NE(v[8], 0);
}

// Against the defining formula of T.81 A.3.3 in floating point: the integer
// transform is 8 F(u, v) up to its fixed-point rounding.
TEST(ForwardDct, MatchesTheDefinitionTimesEight) {
    uint32_t seed = 99;
    double worst = 0.0;
    double squares = 0.0;
    int count = 0;
    for (int trial = 0; trial < 200; ++trial) {
        std::array<uint8_t, 64> samples;
        for (uint8_t& s : samples) {
            seed = seed * 1664525u + 1013904223u;
            s = trial % 2 == 0 ? static_cast<uint8_t>(seed >> 24)
                               : static_cast<uint8_t>((seed >> 31) ? 255 : 0);
        }
        const std::array<int32_t, 64> out = Transform(samples);
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) {
                double sum = 0.0;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        sum += (samples[8 * y + x] - 128.0) *
                               std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                               std::cos((2 * y + 1) * v * std::numbers::pi / 16);
                    }
                }
                const double cu = u == 0 ? std::numbers::sqrt2 / 2 : 1.0;
                const double cv = v == 0 ? std::numbers::sqrt2 / 2 : 1.0;
                const double expected = 8 * 0.25 * cu * cv * sum;
                const double error = out[8 * v + u] - expected;
                worst = std::max(worst, std::abs(error));
                squares += error * error;
                ++count;
            }
        }
    }
    // The fixed-point rounding of the accurate transform stays within 1.5 of
    // the exact value (0.19 of a true coefficient) at an RMS near 1/3; an
    // inaccurate constant or a lost rounding step exceeds one of the two.
    EXPECT_LT(worst, 1.5);
    EXPECT_LT(std::sqrt(squares / count), 0.35);
}

TEST(QuantizeBlock, RoundsHalvesAwayFromZero) {
    struct Case {
        int32_t x;
        uint16_t divisor;
        int16_t expected;
    };
    const Case cases[] = {
        {12, 8, 2},      {-12, 8, -2},    {11, 8, 1},        {4, 8, 1},
        {-4, 8, -1},     {3, 8, 0},       {-3, 8, 0},        {0, 8, 0},
        {8, 16, 1},      {7, 16, 0},      {-8, 16, -1},      {-7, 16, 0},
        {1020, 2040, 1}, {1019, 2040, 0}, {-8192, 8, -1024}, {8128, 2040, 4},
    };
    for (const Case& c : cases) {
        QuantTable table = {};
        std::array<int32_t, 64> transform{};
        transform.fill(c.x);
        for (uint16_t& d : table.divisor) {
            d = c.divisor;
        }
        std::array<int16_t, 64> out{};
        QuantizeBlock(out.data(), transform.data(), &table);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(out[i], c.expected) << c.x << " / " << c.divisor;
        }
    }
}

TEST(QuantizeBlock, UsesEachPositionsOwnDivisor) {
    QuantTable table = {};
    std::array<int32_t, 64> transform{};
    for (int i = 0; i < 64; ++i) {
        table.divisor[i] = static_cast<uint16_t>(8 * (i + 1));
        transform[i] = 8 * (i + 1) * 3;  // exactly 3 steps everywhere
    }
    std::array<int16_t, 64> out{};
    QuantizeBlock(out.data(), transform.data(), &table);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(out[i], 3) << i;
    }
}

}  // namespace

namespace {

// The portable MCU loop quantizes 16-bit values by reciprocals: it must give
// QuantizeBlock's division for every divisor a table can hold (8 times
// 1..255) and every 16-bit value, which covers every value the transform can
// produce.
TEST(QuantizeLanes, EqualsTheDivisionForEveryDivisorAndValue) {
    QuantTable table = {};
    QuantReciprocals reciprocals;
    int32_t transform[64];
    int16_t transform16[64];
    int16_t expected[64];
    int16_t actual[64];
    for (uint32_t divisor = 8; divisor <= 2040; divisor += 8) {
        for (int i = 0; i < 64; ++i) {
            // Each position its own divisor, so that a position mix-up shows.
            table.divisor[i] = static_cast<uint16_t>(8 + (divisor + 8 * i) % 2040);
        }
        PrepareQuantReciprocals(&table, CoefficientLayout::kNatural, &reciprocals);
        for (int32_t first = -32768; first < 32768; first += 64) {
            for (int i = 0; i < 64; ++i) {
                transform[i] = first + i;
                transform16[i] = static_cast<int16_t>(first + i);
            }
            QuantizeBlock(expected, transform, &table);
            QuantizeLanes(actual, transform16, &reciprocals);
            for (int i = 0; i < 64; ++i) {
                ASSERT_EQ(actual[i], expected[i])
                    << transform[i] << " / " << table.divisor[i] << " at " << i;
            }
        }
    }
}

void ExpectLanesEqualForwardDct(const std::array<uint8_t, 64>& samples) {
    const std::array<int32_t, 64> expected = Transform(samples);
    int16_t actual[64];
    ForwardDctLanes(actual, samples.data());
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(actual[i], expected[i]) << "coefficient " << i;
    }
}

// The 16-bit lanes hold ForwardDct's sums and differences; the transform is
// exact as long as none of them overflows. Each column-pass sum in column u
// adds or subtracts row-pass outputs u of the eight rows, so it is largest
// when every row drives its output u to the top or the bottom of its range:
// samples 255 where the cosine of frequency u is positive and 0 elsewhere, or
// the reverse. All 256 choices per u reach every such sum's extremes
// (E0 of the DC column down to -32768, with every sample 0).
TEST(ForwardDctLanes, EqualsForwardDctAtTheExtremesOfEverySum) {
    for (int u = 0; u < 8; ++u) {
        for (uint32_t choice = 0; choice < 256; ++choice) {
            std::array<uint8_t, 64> samples;
            for (int y = 0; y < 8; ++y) {
                const bool top = (choice >> y) & 1;
                for (int x = 0; x < 8; ++x) {
                    const bool positive = std::cos((2 * x + 1) * u * std::numbers::pi / 16) > 0;
                    samples[8 * y + x] = positive == top ? 255 : 0;
                }
            }
            ASSERT_NO_FATAL_FAILURE(ExpectLanesEqualForwardDct(samples))
                << "frequency " << u << ", rows " << choice;
        }
    }
}

TEST(ForwardDctLanes, EqualsForwardDctOnRandomBlocks) {
    uint32_t seed = 5;
    for (int trial = 0; trial < 20000; ++trial) {
        std::array<uint8_t, 64> samples;
        // Full-range noise, two-level noise and small ripples on a flat level.
        const uint32_t base = (trial * 37u) % 240;
        for (uint8_t& s : samples) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t r = seed >> 24;
            s = static_cast<uint8_t>(trial % 3 == 0   ? r
                                     : trial % 3 == 1 ? (r & 1) * 255
                                                      : base + r % 16);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectLanesEqualForwardDct(samples)) << "trial " << trial;
    }
}

// The fused step is the transform followed by the quantization, each
// coefficient by its own position's divisor.
TEST(ForwardDctQuantize, EqualsForwardDctThenQuantizeBlock) {
    QuantTable table = {};
    for (int i = 0; i < 64; ++i) {
        table.divisor[i] = static_cast<uint16_t>(8 * (1 + (i * 7) % 23));
    }
    QuantReciprocals reciprocals;
    PrepareQuantReciprocals(&table, CoefficientLayout::kNatural, &reciprocals);
    uint32_t seed = 17;
    for (int trial = 0; trial < 2000; ++trial) {
        std::array<uint8_t, 64> samples;
        for (uint8_t& s : samples) {
            seed = seed * 1664525u + 1013904223u;
            s = static_cast<uint8_t>(seed >> 24);
        }
        const std::array<int32_t, 64> transform = Transform(samples);
        int16_t expected[64];
        QuantizeBlock(expected, transform.data(), &table);
        int16_t actual[64];
        ForwardDctQuantize(actual, samples.data(), &reciprocals);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(actual[i], expected[i]) << "trial " << trial << ", coefficient " << i;
        }
    }
}

}  // namespace
