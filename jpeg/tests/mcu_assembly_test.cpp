#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "pixels/mcu_assembly.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

struct Planes {
    std::array<uint8_t, 256> y{};
    std::array<uint8_t, 256> cb{};
    std::array<uint8_t, 256> cr{};
};

TEST(AssembleMcu, H2V2AveragesTwoByTwoTruncated) {
    struct Case {
        std::array<uint8_t, 4> samples;  // (0,0), (1,0), (0,1), (1,1)
        uint8_t average;
    };
    const Case cases[] = {{{0, 0, 0, 3}, 0}, {{1, 2, 3, 4}, 2}, {{255, 255, 255, 255}, 255}};
    for (const Case& c : cases) {
        Planes p;
        // Place the group at chroma sample (3, 5): plane columns 6-7, lines 10-11.
        p.cb[10 * 16 + 6] = c.samples[0];
        p.cb[10 * 16 + 7] = c.samples[1];
        p.cb[11 * 16 + 6] = c.samples[2];
        p.cb[11 * 16 + 7] = c.samples[3];
        p.cr = p.cb;
        McuBuffer mcu = {};
        AssembleMcuH2V2(&mcu, p.y.data(), p.cb.data(), p.cr.data());
        EXPECT_EQ(mcu.blocks[4][5 * 8 + 3], c.average);
        EXPECT_EQ(mcu.blocks[5][5 * 8 + 3], c.average);
    }
}

TEST(AssembleMcu, H2V1AveragesHorizontalPairsTruncated) {
    struct Case {
        uint8_t left, right, average;
    };
    const Case cases[] = {{1, 2, 1}, {254, 255, 254}, {255, 255, 255}};
    for (const Case& c : cases) {
        Planes p;
        p.cb[7 * 16 + 14] = c.left;
        p.cb[7 * 16 + 15] = c.right;
        p.cr[7 * 16 + 14] = c.left;
        p.cr[7 * 16 + 15] = c.right;
        McuBuffer mcu = {};
        AssembleMcuH2V1(&mcu, p.y.data(), p.cb.data(), p.cr.data());
        EXPECT_EQ(mcu.blocks[2][7 * 8 + 7], c.average);
        EXPECT_EQ(mcu.blocks[3][7 * 8 + 7], c.average);
    }
}

// With Y(u, v) = 16 v + u every luma sample names its own position.
TEST(AssembleMcu, LumaBlocksInDataUnitOrder) {
    Planes p;
    for (int i = 0; i < 256; ++i) {
        p.y[i] = static_cast<uint8_t>(i);
    }
    McuBuffer h2v2 = {};
    AssembleMcuH2V2(&h2v2, p.y.data(), p.cb.data(), p.cr.data());
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(h2v2.blocks[0][x], x);
        EXPECT_EQ(h2v2.blocks[1][x], 8 + x);
        EXPECT_EQ(h2v2.blocks[2][x], 128 + x);
        EXPECT_EQ(h2v2.blocks[3][56 + x], 248 + x);
    }
    McuBuffer h2v1 = {};
    AssembleMcuH2V1(&h2v1, p.y.data(), p.cb.data(), p.cr.data());
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(h2v1.blocks[1][x], 8 + x);
        EXPECT_EQ(h2v1.blocks[0][56 + x], 112 + x);
    }
}

TEST(AssembleMcu, H1V1CopiesThePlanes) {
    Planes p;
    for (int i = 0; i < 64; ++i) {
        p.y[i] = static_cast<uint8_t>(i);
        p.cb[i] = static_cast<uint8_t>(100 + i);
        p.cr[i] = static_cast<uint8_t>(200 - i);
    }
    McuBuffer mcu = {};
    std::fill(&mcu.blocks[3][0], &mcu.blocks[5][63] + 1, 0xEE);
    AssembleMcuH1V1(&mcu, p.y.data(), p.cb.data(), p.cr.data());
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(mcu.blocks[0][i], i);
        EXPECT_EQ(mcu.blocks[1][i], 100 + i);
        EXPECT_EQ(mcu.blocks[2][i], 200 - i);
        EXPECT_EQ(mcu.blocks[3][i], 0xEE);  // unused blocks are not written
    }
}

// At the right edge the fetch repeats the last column: a chroma sample made
// only of repeated columns is the edge's own value (4:2:2) or the average of
// the two edge values of its lines (4:2:0).
TEST(AssembleMcu, RepeatedEdgeColumns) {
    Planes p;
    for (int line = 0; line < 16; ++line) {
        for (int x = 0; x < 16; ++x) {
            p.cb[line * 16 + x] = static_cast<uint8_t>(x <= 4 ? 10 * line + x : 10 * line + 4);
        }
    }
    p.cr = p.cb;
    McuBuffer h2v1 = {};
    AssembleMcuH2V1(&h2v1, p.y.data(), p.cb.data(), p.cr.data());
    EXPECT_EQ(h2v1.blocks[2][3 * 8 + 6], 10 * 3 + 4);
    McuBuffer h2v2 = {};
    AssembleMcuH2V2(&h2v2, p.y.data(), p.cb.data(), p.cr.data());
    // Lines 2 and 3 with edge values 24 and 34: (24 + 34) >> 1.
    EXPECT_EQ(h2v2.blocks[5][1 * 8 + 6], (24 + 34) >> 1);
}

}  // namespace
