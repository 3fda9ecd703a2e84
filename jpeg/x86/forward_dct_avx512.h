// The AVX-512 transform and quantization of two blocks as one function, for
// the tests; the MCU loop inlines the kernel itself.
#pragma once

#include <cstdint>

#include "x86/forward_dct_avx2.h"

// Transforms and quantizes blocks a and b, each with its own reciprocals;
// stores each block's coefficients in zigzag order and its mask of nonzero
// zigzag positions. a and b may be the same block.
void ForwardDctQuantizePairAvx512(const uint8_t* a, const uint8_t* b,
                                  const QuantReciprocals* reciprocalsA,
                                  const QuantReciprocals* reciprocalsB, int16_t* zigzagA,
                                  int16_t* zigzagB, uint64_t* maskA, uint64_t* maskB);
