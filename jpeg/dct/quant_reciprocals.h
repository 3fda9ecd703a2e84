// Quantization by multiplication: each divisor of a QuantTable as a
// reciprocal and a correction step that give exactly the quotient
// QuantizeBlock's division gives, without a division or a data-dependent
// branch. Prepared once per scan; used by the vector transforms of every width and,
// in natural order, by the portable one (forward_dct_quantize.h).
#pragma once

#include <array>
#include <cstdint>

#include "context/encoder_context.h"

// The order in which the vector transform leaves the rows of a block in its
// registers: two rows to 256 bits, rows [0|4], [2|6], [1|5], [3|7].
inline constexpr std::array<int, 8> kVectorRowOrder = {0, 4, 2, 6, 1, 5, 3, 7};

// Natural index of entry `entry` of an array kept in that row order.
constexpr int VectorOrderIndex(int entry) {
    return kVectorRowOrder[entry / 8] * 8 + entry % 8;
}

// Per-divisor constants of one QuantTable, in the vector row order. For a
// divisor d with L = ceil(log2 d): floor(a / d) = mulhi(t + ((a - t) >> 1),
// shiftMultiplier) with t = mulhi(a, multiplier), multiplier =
// floor(2^16 (2^L - d) / d) + 1 and shiftMultiplier = 2^(17 - L), a right
// shift by L - 1; exact for every unsigned 16-bit a (Granlund and
// Montgomery's round-up method).
struct QuantReciprocals {
    uint16_t multiplier[64];
    uint16_t shiftMultiplier[64];
    uint16_t half[64];  // d / 2, added to the magnitude so that halves round away from zero
};

void PrepareQuantReciprocals(const QuantTable* table, QuantReciprocals* reciprocals);

// One divisor's constants applied to one value, as the vector lanes do it:
// sign(value) * floor((|value| + d/2) / d).
inline int16_t QuantizeByReciprocal(int32_t value, uint32_t half, uint32_t multiplier,
                                    uint32_t shiftMultiplier) {
    const uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -value : value) + half;
    const uint32_t high = (magnitude * multiplier) >> 16;
    const uint32_t quotient = ((high + ((magnitude - high) >> 1)) * shiftMultiplier) >> 16;
    return static_cast<int16_t>(value < 0 ? -static_cast<int32_t>(quotient)
                                          : static_cast<int32_t>(quotient));
}

// Entry `entry` (vector order) of the reciprocals applied to one value.
inline int16_t QuantizeByReciprocal(int32_t value, const QuantReciprocals& reciprocals, int entry) {
    return QuantizeByReciprocal(value, reciprocals.half[entry], reciprocals.multiplier[entry],
                                reciprocals.shiftMultiplier[entry]);
}
