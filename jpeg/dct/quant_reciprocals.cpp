#include "dct/quant_reciprocals.h"

#include <bit>

void PrepareQuantReciprocals(const QuantTable* table, QuantReciprocals* reciprocals) {
    for (int entry = 0; entry < 64; ++entry) {
        const uint32_t divisor = table->divisor[VectorOrderIndex(entry)];
        // L = ceil(log2 d), so 2^(L-1) < d <= 2^L; divisors lie in 8..2040, so L is 3..11.
        const uint32_t bits = static_cast<uint32_t>(std::bit_width(divisor - 1));
        reciprocals->multiplier[entry] = static_cast<uint16_t>(
            (uint64_t{65536} * ((uint32_t{1} << bits) - divisor)) / divisor + 1);
        reciprocals->shiftMultiplier[entry] = static_cast<uint16_t>(1u << (17 - bits));
        reciprocals->half[entry] = static_cast<uint16_t>(divisor >> 1);
    }
}
