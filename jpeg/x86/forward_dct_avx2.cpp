/*
 * Turns each quantization divisor into multiply-and-shift constants, and wraps the inlined AVX2
 * kernels as ordinary functions. PrepareQuantReciprocals has to fill the reciprocals before either
 * quantizing function reads them.
 */
#include "x86/forward_dct_avx2.h"

#include <bit>

#include "x86/forward_dct_avx2_kernel.h"

void PrepareQuantReciprocals(const QuantTable* table, QuantReciprocals* reciprocals) {
    for (int entry = 0; entry < 64; ++entry) {
        // Entry 8 reads natural index 32, the start of row 4, because Quantize loads sixteen
        // consecutive entries for a register holding rows 0 and 4.
        const uint32_t divisor = table->divisor[dct_avx2::RegisterOrderIndex(entry)];
        // L = ceil(log2 d), so 2^(L-1) < d <= 2^L; divisors lie in 8..2040, so L is 3..11.
        const uint32_t bits = static_cast<uint32_t>(std::bit_width(divisor - 1));
        // For divisor 10, bits is 4, multiplier 39322 and shiftMultiplier 8192; a magnitude of 105
        // gives 63, then 63 + 21 = 84, then 84 >> 3 = 10.
        reciprocals->multiplier[entry] =
            static_cast<uint16_t>((uint64_t{65536} * ((uint32_t{1} << bits) - divisor)) / divisor + 1);
        reciprocals->shiftMultiplier[entry] = static_cast<uint16_t>(1u << (17 - bits));
        reciprocals->half[entry] = static_cast<uint16_t>(divisor >> 1);
    }
}

QUARNEL_TARGET_AVX2 uint64_t ForwardDctQuantizeAvx2(const uint8_t* samples,
                                                    const QuantReciprocals* reciprocals,
                                                    int16_t* coefficients) {
    // Sixty-four equal samples skip the transform and yield at most a DC coefficient.
    return dct_avx2::TransformQuantize(samples, reciprocals, coefficients);
}

QUARNEL_TARGET_AVX2 void ForwardDctAvx2(int16_t* transform, const uint8_t* samples) {
    dct_avx2::StoreNatural(transform, dct_avx2::Transform(samples));
}

QUARNEL_TARGET_AVX2 void QuantizeBlockAvx2(int16_t* coefficients, const int16_t* transform,
                                           const QuantReciprocals* reciprocals) {
    dct_avx2::StoreNatural(coefficients,
                           dct_avx2::QuantizeRows(dct_avx2::LoadNatural(transform), reciprocals));
}
