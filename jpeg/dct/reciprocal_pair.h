// The quantization constants of two blocks side by side, as the AVX-512
// transform takes them: it transforms two blocks at once, one in each 256-bit
// half of its registers (forward_dct_avx512_impl.h). The AVX-512 MCU loop
// pairs the reciprocals of each two blocks it codes together.
#pragma once

#include <cstdint>

#include "dct/quant_reciprocals.h"

namespace quarnel {

// The reciprocals of the two blocks of a pair side by side, in the register
// layout of the transform: register r of block A from entries[r][0..15], of
// block B from entries[r][16..31].
struct ReciprocalPair {
    uint16_t multiplier[4][32];
    uint16_t shiftMultiplier[4][32];
    uint16_t addend[4][32];
};

void PairQuantReciprocals(const QuantReciprocals& a, const QuantReciprocals& b,
                          ReciprocalPair* pair);

}  // namespace quarnel
