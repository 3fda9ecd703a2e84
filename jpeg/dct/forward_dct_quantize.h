// The portable level's transform and quantization of one block in one step,
// written as eight one-dimensional transforms side by side in 16-bit lanes so
// that the compiler can run them in vector registers on any processor (SSE2,
// NEON) without intrinsics. Every coefficient equals ForwardDct followed by
// QuantizeBlock exactly: the reference transform and quantization in 32-bit
// arithmetic, which live with the tests (tests/dct) since only they call them.
#pragma once

#include <cstdint>

#include "dct/quant_reciprocals.h"

namespace quarnel {

// QuantizeBlock of 16-bit transform values by reciprocals prepared for
// CoefficientLayout::kNatural, natural order in and out; exact for every
// 16-bit value and every divisor from 8 to 2040.
void QuantizeLanes(int16_t* coefficients, const int16_t* transform,
                   const QuantReciprocals* reciprocals);

// ForwardDct of the 64 samples, its results (all within 16 bits) in natural order.
void ForwardDctLanes(int16_t* transform, const uint8_t* samples);

// ForwardDct of the 64 samples, then QuantizeBlock by the divisors whose
// reciprocals are given (prepared for the natural layout); coefficients in
// natural order.
void ForwardDctQuantize(int16_t* coefficients, const uint8_t* samples,
                        const QuantReciprocals* reciprocals);

}  // namespace quarnel
