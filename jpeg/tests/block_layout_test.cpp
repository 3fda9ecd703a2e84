// The block layouts and the index tables the vector levels derive from them,
// checked on any processor: the 256-bit gather and the 512-bit permute are run
// through scalar models of the byte shuffles and word permutes they feed (as
// Intel's instruction reference defines them), so that an AVX-512 table is
// proven right on a machine that cannot execute it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "context/block_layout.h"
#include "dct/quant_reciprocals.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

constexpr CoefficientLayout kLayouts[] = {CoefficientLayout::kNatural, CoefficientLayout::kZigzag,
                                          CoefficientLayout::kVectorRows};

// Worked by hand from the description of the registers: register r holds
// rows {0,4}, {2,6}, {1,5}, {3,7}; words 0-3 the first row's columns 0-3,
// 4-7 the second row's, 8-11 the first row's columns 4-7, 12-15 the second's.
TEST(BlockLayout, VectorRowsHoldEachRowWhereTheRegistersSay) {
    struct Case {
        int entry, row, column;
    };
    const Case cases[] = {
        {0, 0, 0},  {3, 0, 3},  {4, 4, 0},  {7, 4, 3},  {8, 0, 4},  {11, 0, 7},
        {12, 4, 4}, {15, 4, 7}, {16, 2, 0}, {21, 6, 1}, {26, 2, 6}, {32, 1, 0},
        {37, 5, 1}, {44, 5, 4}, {48, 3, 0}, {54, 7, 2}, {58, 3, 6}, {63, 7, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NaturalIndex(CoefficientLayout::kVectorRows, c.entry), 8 * c.row + c.column)
            << "entry " << c.entry;
    }
}

TEST(BlockLayout, EveryLayoutIsAPermutationThatLayoutEntryInverts) {
    for (CoefficientLayout layout : kLayouts) {
        std::array<int, 64> seen{};
        for (int entry = 0; entry < 64; ++entry) {
            const int natural = NaturalIndex(layout, entry);
            ASSERT_GE(natural, 0);
            ASSERT_LT(natural, 64);
            ++seen[natural];
            EXPECT_EQ(LayoutEntry(layout, natural), entry) << int(layout) << " entry " << entry;
        }
        for (int natural = 0; natural < 64; ++natural) {
            EXPECT_EQ(seen[natural], 1) << int(layout) << " natural " << natural;
        }
    }
}

// Zigzag positions worked by hand through Figure A.6 and the register rows:
// position 2 is row 1 column 0, word 0 of register 2 (rows 1 and 5).
TEST(BlockLayout, ZigzagToVectorRowsFindsEveryZigzagCoefficient) {
    struct Case {
        int position, entry;
    };
    const Case cases[] = {{0, 0},  {1, 1},  {2, 32},  {3, 16},  {4, 33}, {5, 2},
                          {10, 4}, {14, 8}, {21, 20}, {35, 52}, {63, 63}};
    for (const Case& c : cases) {
        EXPECT_EQ(kZigzagToVectorRows[c.position], c.entry) << "position " << c.position;
    }
    for (int position = 0; position < 64; ++position) {
        EXPECT_EQ(NaturalIndex(CoefficientLayout::kVectorRows, kZigzagToVectorRows[position]),
                  ZigzagOrder[position])
            << "position " << position;
    }
}

// A block in the vector row layout whose nonzero coefficients are the natural
// indices in `nonzero`.
using LayoutBlock = std::array<int16_t, 64>;

LayoutBlock VectorRowsBlock(const std::array<bool, 64>& nonzero) {
    LayoutBlock block{};
    for (int entry = 0; entry < 64; ++entry) {
        block[entry] = nonzero[NaturalIndex(CoefficientLayout::kVectorRows, entry)] ? -7 : 0;
    }
    return block;
}

uint64_t ExpectedZigzagMask(const std::array<bool, 64>& nonzero) {
    uint64_t mask = 0;
    for (int position = 0; position < 64; ++position) {
        mask |= uint64_t{nonzero[ZigzagOrder[position]]} << position;
    }
    return mask;
}

using Bytes32 = std::array<uint8_t, 32>;

// The 256-bit level's mask in scalar steps: word compares with zero (0xFFFF
// when zero), signed saturating packs of two registers per 128 bits, the
// exchange of 128-bit halves, byte shuffles within 128 bits (a set top bit
// gives 0), OR, and the top bits of the bytes.
uint64_t GatherModel(const LayoutBlock& block) {
    auto packZeroFlags = [&](int first, int second) {
        Bytes32 packed{};
        for (int half = 0; half < 2; ++half) {
            for (int i = 0; i < 8; ++i) {
                packed[16 * half + i] = block[16 * first + 8 * half + i] == 0 ? 0xFF : 0;
                packed[16 * half + 8 + i] = block[16 * second + 8 * half + i] == 0 ? 0xFF : 0;
            }
        }
        return packed;
    };
    auto exchangeHalves = [](const Bytes32& bytes) {
        Bytes32 exchanged{};
        for (int i = 0; i < 32; ++i) {
            exchanged[i] = bytes[(i + 16) % 32];
        }
        return exchanged;
    };
    const Bytes32 flags02 = packZeroFlags(0, 2);
    const Bytes32 flags13 = packZeroFlags(1, 3);
    const Bytes32 sources[4] = {flags02, flags13, exchangeHalves(flags02), exchangeHalves(flags13)};
    uint64_t zeroMask = 0;
    for (int half = 0; half < 2; ++half) {
        for (int byte = 0; byte < 32; ++byte) {
            uint8_t gathered = 0;
            for (int source = 0; source < 4; ++source) {
                const uint8_t index = kZigzagFlagGather.index[half][source][byte];
                if (!(index & 0x80)) {
                    gathered |= sources[source][16 * (byte / 16) + (index & 15)];
                }
            }
            zeroMask |= static_cast<uint64_t>(gathered >> 7) << (32 * half + byte);
        }
    }
    return ~zeroMask;
}

// The 512-bit level's two word permutes of the joined registers X (entries
// 0-31) and Y (32-63): index bit 5 picks Y, bits 0-4 the word.
LayoutBlock PermuteModel(const LayoutBlock& block) {
    LayoutBlock zigzag{};
    for (int half = 0; half < 2; ++half) {
        for (int word = 0; word < 32; ++word) {
            const int index = kZigzagWordPermute.index[half][word] & 63;
            zigzag[32 * half + word] = block[32 * (index >> 5) + (index & 31)];
        }
    }
    return zigzag;
}

TEST(ZigzagFlagGather, GivesTheZigzagMaskOfEveryPatternOfNonzeroCoefficients) {
    std::array<bool, 64> nonzero{};
    EXPECT_EQ(GatherModel(VectorRowsBlock(nonzero)), 0u);
    for (int natural = 0; natural < 64; ++natural) {
        nonzero.fill(false);
        nonzero[natural] = true;
        EXPECT_EQ(GatherModel(VectorRowsBlock(nonzero)), ExpectedZigzagMask(nonzero))
            << "only natural " << natural;
        nonzero.fill(true);
        nonzero[natural] = false;
        EXPECT_EQ(GatherModel(VectorRowsBlock(nonzero)), ExpectedZigzagMask(nonzero))
            << "all but natural " << natural;
    }
    std::mt19937 random(5);
    for (int trial = 0; trial < 200; ++trial) {
        for (bool& flag : nonzero) {
            flag = random() & 1;
        }
        EXPECT_EQ(GatherModel(VectorRowsBlock(nonzero)), ExpectedZigzagMask(nonzero))
            << "trial " << trial;
    }
}

TEST(ZigzagWordPermute, LeavesEveryCoefficientAtItsZigzagPosition) {
    // Each entry holds its own natural index, so the permuted block must read
    // as the zigzag sequence itself.
    LayoutBlock block{};
    for (int entry = 0; entry < 64; ++entry) {
        block[entry] = static_cast<int16_t>(NaturalIndex(CoefficientLayout::kVectorRows, entry));
    }
    const LayoutBlock zigzag = PermuteModel(block);
    for (int position = 0; position < 64; ++position) {
        EXPECT_EQ(zigzag[position], ZigzagOrder[position]) << "position " << position;
    }
}

// Reciprocals prepared for a layout quantize entry e by the divisor of
// NaturalIndex(layout, e): with 64 different divisors, any other pairing
// gives a different quotient. The quotient is the nearest integer, halves away
// from zero, worked out by division here.
TEST(QuantReciprocals, FollowTheLayoutTheyArePreparedFor) {
    QuantTable table = {};
    for (int natural = 0; natural < 64; ++natural) {
        table.divisor[natural] = static_cast<uint16_t>(8 * (1 + 3 * natural));
    }
    const int32_t values[] = {32767, -32768, 20000, -12345, 1601};
    for (CoefficientLayout layout : kLayouts) {
        QuantReciprocals reciprocals;
        PrepareQuantReciprocals(&table, layout, &reciprocals);
        for (int entry = 0; entry < 64; ++entry) {
            const int32_t divisor = table.divisor[NaturalIndex(layout, entry)];
            for (int32_t value : values) {
                const int32_t quotient = (std::abs(value) + divisor / 2) / divisor;
                EXPECT_EQ(QuantizeByReciprocal(value, reciprocals, entry),
                          value < 0 ? -quotient : quotient)
                    << int(layout) << " entry " << entry << " value " << value;
            }
        }
    }
}

}  // namespace
