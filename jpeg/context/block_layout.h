// Where a block's 64 coefficients stand, in memory and in vector registers:
// the zigzag order of ITU T.81, the layout in which the vector transforms
// leave a block, and the one table from zigzag positions to that layout. Every
// reader of the layout derives its indices from that table: the vector
// Huffman coder's reading order, the 128- and 256-bit levels' gather of
// nonzero flags and the 512-bit level's zigzag permute. All of it is constant expressions,
// checked without any vector processor (tests/block_layout_test.cpp).
#pragma once

#include <array>
#include <cstdint>

namespace quarnel {

// Entry k is the natural (row-major) index of the coefficient at zigzag
// position k: the zigzag sequence of ITU T.81 Figure A.6.
// clang-format off
inline constexpr int32_t ZigzagOrder[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};
// clang-format on

// The orders in which the stages keep a block's 64 coefficients.
enum class CoefficientLayout : uint8_t {
    kNatural,     // entry 8 * row + column: the portable transform and the block coder
    kZigzag,      // entry k is zigzag position k: the 512-bit level's output
    kVectorRows,  // the vector transform's registers, as below
};

// The vector row layout. The transform holds a block in four 256-bit
// registers of sixteen 16-bit values: rows 0 and 4, 2 and 6, 1 and 5, 3 and 7;
// in each, the first row's columns 0-3, the second row's columns 0-3, then the
// first row's columns 4-7 and the second row's columns 4-7. Entry 16 r + w of
// the layout is word w of register r, so a block stored register by register
// is in this layout.
//   256 bits: register r holds entries 16 r .. 16 r + 15 of one block.
//   512 bits: register r holds register r of one block in its low 256 bits
//             and of a second block in its high 256 bits; joining a block's
//             registers 0 and 1, and 2 and 3, gives two registers that hold
//             its entries 0-31 and 32-63.
inline constexpr int kVectorRegisterRows[4][2] = {{0, 4}, {2, 6}, {1, 5}, {3, 7}};
inline constexpr int kVectorRegisterWords = 16;

// Natural index of entry `entry` of a block kept in `layout`.
constexpr int NaturalIndex(CoefficientLayout layout, int entry) {
    switch (layout) {
        case CoefficientLayout::kZigzag:
            return ZigzagOrder[entry];
        case CoefficientLayout::kVectorRows: {
            const int word = entry % kVectorRegisterWords;
            const int row = kVectorRegisterRows[entry / kVectorRegisterWords][(word / 4) % 2];
            const int column = 4 * (word / 8) + word % 4;
            return 8 * row + column;
        }
        case CoefficientLayout::kNatural:
            break;
    }
    return entry;
}

// NaturalIndex of every entry of every layout, indexed by the layout's value:
// a loop over a layout chosen at run time reads its indices instead of
// working them out.
inline constexpr std::array<std::array<uint8_t, 64>, 3> kNaturalIndexOfEntry = [] {
    std::array<std::array<uint8_t, 64>, 3> tables{};
    for (CoefficientLayout layout : {CoefficientLayout::kNatural, CoefficientLayout::kZigzag,
                                     CoefficientLayout::kVectorRows}) {
        for (int entry = 0; entry < 64; ++entry) {
            tables[static_cast<int>(layout)][entry] =
                static_cast<uint8_t>(NaturalIndex(layout, entry));
        }
    }
    return tables;
}();

// Entry of natural index `natural` in a block kept in `layout`.
constexpr int LayoutEntry(CoefficientLayout layout, int natural) {
    int entry = 0;
    while (NaturalIndex(layout, entry) != natural) {
        ++entry;
    }
    return entry;
}

// The one table: entry k is the vector row layout's entry of zigzag position k.
inline constexpr std::array<uint8_t, 64> kZigzagToVectorRows = [] {
    std::array<uint8_t, 64> table{};
    for (int position = 0; position < 64; ++position) {
        table[position] = static_cast<uint8_t>(
            LayoutEntry(CoefficientLayout::kVectorRows, ZigzagOrder[position]));
    }
    return table;
}();

// The byte shuffles that gather a block's zero flags into zigzag order at the
// widths that hold a block in 256 bits (forward_dct_block_impl.h). The flags arrive as bytes in two
// registers, layout registers 0 and 2 packed together and registers 1 and 3
// (a pack takes eight words of each source per 128 bits), and each again with
// its 128-bit halves exchanged: in each half of those four sources, bytes 0-7
// are the flags of the first register's half, bytes 8-15 of the second's.
// Shuffle result h holds zigzag positions 32 h .. 32 h + 31; each of its bytes
// comes from the one source that holds that flag in the same half of the
// register, and index 0x80 gives 0 in the other three.
struct ZigzagFlagGather {
    alignas(32) uint8_t index[2][4][32];
};

inline constexpr ZigzagFlagGather kZigzagFlagGather = [] {
    ZigzagFlagGather gather{};
    for (int half = 0; half < 2; ++half) {
        for (int byte = 0; byte < 32; ++byte) {
            const int entry = kZigzagToVectorRows[32 * half + byte];
            const int layoutRegister = entry / kVectorRegisterWords;
            const int word = entry % kVectorRegisterWords;
            // Sources 0 and 1 keep their halves, 2 and 3 exchange them.
            const int source = layoutRegister % 2 + (word / 8 == byte / 16 ? 0 : 2);
            for (int s = 0; s < 4; ++s) {
                gather.index[half][s][byte] =
                    s == source ? uint8_t((layoutRegister / 2) * 8 + word % 8) : uint8_t(0x80);
            }
        }
    }
    return gather;
}();

// The 512-bit level's word permutes from a block's joined registers X
// (entries 0-31) and Y (entries 32-63) to zigzag positions 32 h .. 32 h + 31:
// index i < 32 takes word i of X, 32 + i word i of Y, so each index is the
// position's layout entry.
struct ZigzagWordPermute {
    alignas(64) uint16_t index[2][32];
};

inline constexpr ZigzagWordPermute kZigzagWordPermute = [] {
    ZigzagWordPermute permute{};
    for (int position = 0; position < 64; ++position) {
        permute.index[position / 32][position % 32] = kZigzagToVectorRows[position];
    }
    return permute;
}();

}  // namespace quarnel
