/*
 * Turns each divisor of a quantization table into a multiplier, shift multiplier and addend,
 * stored in the order of the requested coefficient layout, so that quantizing needs no division.
 */
#include "dct/quant_reciprocals.h"

#include <array>
#include <bit>

namespace quarnel {

namespace {

// The largest magnitude quantized: |x| <= 2^15 plus half of the largest divisor.
constexpr uint64_t kLargestMagnitude = 32768 + 1020;

}  // namespace

void PrepareQuantReciprocals(const QuantTable* table, CoefficientLayout layout,
                             QuantReciprocals* reciprocals) {
    const std::array<uint8_t, 64>& naturalIndex = kNaturalIndexOfEntry[static_cast<int>(layout)];
    for (int entry = 0; entry < 64; ++entry) {
        const uint32_t divisor = table->divisor[naturalIndex[entry]];
        // Divisors lie in 8..2040, so k = ceil(log2 d) - 1 is 2..10.
        const uint32_t k = static_cast<uint32_t>(std::bit_width(divisor - 1)) - 1;
        // Taking k from divisor - 1 keeps the multiplier within 16 bits: divisor 8 gives k = 2 and
        // 2^18 / 8 = 32768, whereas k = 3 would give 65536.
        const uint64_t scale = uint64_t{1} << (16 + k);
        const uint64_t up = (scale + divisor - 1) / divisor;
        // Divisor 24: k = 4, up = 43691, error 8, and 33788 * 8 < 2^20, so it rounds up.
        const bool roundsUp = kLargestMagnitude * (up * divisor - scale) < scale;
        reciprocals->multiplier[entry] = static_cast<uint16_t>(roundsUp ? up : scale / divisor);
        reciprocals->shiftMultiplier[entry] = static_cast<uint16_t>(1u << (16 - k));
        reciprocals->addend[entry] = static_cast<uint16_t>((divisor >> 1) + (roundsUp ? 0 : 1));
    }
}

}  // namespace quarnel
