#include "dct/quantize_block.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

void QuantizeBlock(int16_t* coefficients, const int32_t* transform, const QuantTable* table) {
    for (int i = 0; i < 64; ++i) {
        const int32_t x = transform[i];
        const int32_t divisor = table->divisor[i];
        const int32_t half = divisor >> 1;  // exact: every divisor is a multiple of 8
        const int32_t magnitude = (x >= 0 ? x : -x) + half;
        // A magnitude below the divisor quantizes to 0 without a division.
        int32_t quantized = magnitude >= divisor ? magnitude / divisor : 0;
        if (x < 0) {
            quantized = -quantized;
        }
        coefficients[i] = static_cast<int16_t>(quantized);
    }
}
