// The AVX-512 forward DCT and quantization of a pair of blocks as a function
// of its own, for the tests and the stage benchmark: two blocks at once, one
// in each 256-bit half (the width-generic body of forward_dct_vector_impl.h at
// 512 bits), with the coefficients leaving in zigzag order through word
// permutes. Every result equals ForwardDct followed by QuantizeBlock. The
// library never calls it: its AVX-512 MCU loop inlines the same kernel
// (forward_dct_avx512_impl.h).
#pragma once

#include <cstdint>

#include "dct/reciprocal_pair.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

// Transforms and quantizes blocks a and b (which may be the same block);
// stores each block's coefficients in zigzag order and returns in *maskA and
// *maskB the masks of nonzero zigzag positions.
void ForwardDctQuantizePairAvx512(const uint8_t* a, const uint8_t* b,
                                  const ReciprocalPair* reciprocals, int16_t* zigzagA,
                                  int16_t* zigzagB, uint64_t* maskA, uint64_t* maskB);
