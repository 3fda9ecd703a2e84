// AVX2 forward DCT and quantization of one 8x8 block, exactly equal to
// ForwardDct followed by QuantizeBlock: the same integer LLM transform in
// 16-bit lanes, and the division by each divisor done as a multiply-high by
// a reciprocal with a correction step.
#pragma once

#include <cstdint>

#include "context/encoder_context.h"

// Per-divisor constants of one QuantTable, in the order in which the
// transform leaves coefficient rows in its registers (rows 0|4, 2|6, 1|5, 3|7).
// For a divisor d with L = ceil(log2 d): floor(a / d) = mulhi(t + ((a - t) >> 1),
// shiftMultiplier) with t = mulhi(a, multiplier), multiplier = floor(2^16 (2^L - d) / d) + 1
// and shiftMultiplier = 2^(17 - L), which shifts right by L - 1; exact for every
// unsigned 16-bit a (Granlund and Montgomery's round-up method).
struct QuantReciprocals {
    uint16_t multiplier[64];
    uint16_t shiftMultiplier[64];
    uint16_t half[64];  // d / 2, added to the magnitude so that halves round away from zero
};

void PrepareQuantReciprocals(const QuantTable* table, QuantReciprocals* reciprocals);

// Transforms and quantizes one block of 64 samples; stores the coefficients in
// natural order and returns the mask of nonzero coefficients in zigzag order
// (bit k set when zigzag position k is nonzero).
uint64_t ForwardDctQuantizeAvx2(const uint8_t* samples, const QuantReciprocals* reciprocals,
                                int16_t* coefficients);

// The two halves on their own, natural order in and out (for the tests).
void ForwardDctAvx2(int16_t* transform, const uint8_t* samples);
void QuantizeBlockAvx2(int16_t* coefficients, const int16_t* transform,
                       const QuantReciprocals* reciprocals);
