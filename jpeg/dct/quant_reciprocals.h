// Quantization by multiplication: each divisor of a QuantTable as a
// reciprocal, an addend and a shift that give exactly the quotient
// QuantizeBlock's division gives, without a division or a data-dependent
// branch. Prepared once per scan, in the layout in which the transform that
// uses them leaves its coefficients: the natural one for the portable
// transform (forward_dct_quantize.h), the vector row layout for the vector
// transforms of every width (context/block_layout.h).
#pragma once

#include <cstdint>

#include "context/block_layout.h"
#include "context/encoder_context.h"

namespace quarnel {

// Per-divisor constants of one QuantTable, entry e belonging to the divisor
// of natural index NaturalIndex(layout, e) for the layout prepared for. The
// quotient floor(a / d) of a magnitude a = |x| + d/2 (at most 2^15 + 1020) is
// floor((a + i) m / 2^(16 + k)) with k = ceil(log2 d) - 1, taken as two
// high-half products: t = mulhi(a + i, m), then mulhi(t, 2^(16 - k)).
// Either m rounds 2^(16+k) / d up (i = 0), exact while a (md - 2^(16+k)) <
// 2^(16+k), or down with i = 1, exact while (a + 1)(2^(16+k) - md) <=
// 2^(16+k); one of the two errors is at most d/2 <= 2^k, so one method holds
// for every divisor (Robison's round-up and increment methods).
struct QuantReciprocals {
    uint16_t multiplier[64];       // m, below 2^16
    uint16_t shiftMultiplier[64];  // 2^(16 - k): a right shift by k as a high-half product
    uint16_t addend[64];           // d / 2 (halves round away from zero), plus i
};

void PrepareQuantReciprocals(const QuantTable* table, CoefficientLayout layout,
                             QuantReciprocals* reciprocals);

// One divisor's constants applied to one value, as the vector lanes do it:
// sign(value) * floor((|value| + d/2) / d).
inline int16_t QuantizeByReciprocal(int32_t value, uint32_t addend, uint32_t multiplier,
                                    uint32_t shiftMultiplier) {
    // Sign taken off and put back without a branch: -1 for negative values, else 0.
    const int32_t sign = value >> 31;
    const uint32_t magnitude = static_cast<uint32_t>((value ^ sign) - sign) + addend;
    const uint32_t quotient = (((magnitude * multiplier) >> 16) * shiftMultiplier) >> 16;
    return static_cast<int16_t>((static_cast<int32_t>(quotient) ^ sign) - sign);
}

// Entry `entry` of the reciprocals applied to one value.
inline int16_t QuantizeByReciprocal(int32_t value, const QuantReciprocals& reciprocals, int entry) {
    return QuantizeByReciprocal(value, reciprocals.addend[entry], reciprocals.multiplier[entry],
                                reciprocals.shiftMultiplier[entry]);
}

}  // namespace quarnel
