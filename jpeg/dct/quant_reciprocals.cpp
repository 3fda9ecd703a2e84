#include "dct/quant_reciprocals.h"

#include <bit>

void PrepareQuantReciprocals(const QuantTable* table, QuantReciprocals* reciprocals) {
    for (int entry = 0; entry < 64; ++entry) {
        const uint32_t divisor = table->divisor[VectorOrderIndex(entry)];
        // L = ceil(log2 d), so 2^(L-1) < d <= 2^L; divisors lie in 8..2040, so L is 3..11.
        const uint32_t bits = static_cast<uint32_t>(std::bit_width(divisor - 1));
        reciprocals->multiplier[entry] =
            static_cast<uint16_t>((uint64_t{65536} * ((uint32_t{1} << bits) - divisor)) / divisor + 1);
        reciprocals->shiftMultiplier[entry] = static_cast<uint16_t>(1u << (17 - bits));
        reciprocals->half[entry] = static_cast<uint16_t>(divisor >> 1);
    }
}

void QuantizeBlockByReciprocals(int16_t* coefficients, const int32_t* transform,
                                const QuantReciprocals* reciprocals) {
    for (int slot = 0; slot < 8; ++slot) {
        const int row = kVectorRowOrder[slot];
        for (int column = 0; column < 8; ++column) {
            const int natural = 8 * row + column;
            coefficients[natural] =
                QuantizeByReciprocal(transform[natural], *reciprocals, 8 * slot + column);
        }
    }
}
