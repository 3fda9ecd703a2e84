// The AVX2 forward DCT and quantization of one 8x8 block, exactly equal to
// ForwardDct followed by QuantizeBlock (the width-generic body of
// forward_dct_vector_impl.h at 256 bits), as functions of their own for the
// tests and the stage benchmark. The library never calls them: its AVX2 MCU
// loop inlines the same kernel (forward_dct_avx2_impl.h).
#pragma once

#include <cstdint>

#include "dct/quant_reciprocals.h"

// Transforms and quantizes one block of 64 samples by reciprocals prepared
// for CoefficientLayout::kVectorRows; stores the coefficients in that layout,
// as the MCU loop codes them, and returns the mask of nonzero coefficients in
// zigzag order (bit k set when zigzag position k is nonzero).
uint64_t ForwardDctQuantizeAvx2(const uint8_t* samples, const QuantReciprocals* reciprocals,
                                int16_t* coefficients);

// The two halves on their own, natural order in and out (for the tests).
void ForwardDctAvx2(int16_t* transform, const uint8_t* samples);
void QuantizeBlockAvx2(int16_t* coefficients, const int16_t* transform,
                       const QuantReciprocals* reciprocals);
