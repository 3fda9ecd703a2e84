// The AVX-512 forward DCT and quantization: two blocks at once, one in each
// 256-bit half (the width-generic body of forward_dct_vector_impl.h at 512
// bits), with the coefficients leaving in zigzag order through word permutes.
// Every result equals ForwardDct followed by QuantizeBlock. The pair entry
// point is for the tests; the AVX-512 MCU loop inlines the same kernel
// (forward_dct_avx512_impl.h).
#pragma once

#include <cstdint>

#include "dct/quant_reciprocals.h"

// The reciprocals of the two blocks of a pair side by side, in the register
// layout of the transform: register r of block A from entries[r][0..15], of
// block B from entries[r][16..31].
struct ReciprocalPair {
    uint16_t multiplier[4][32];
    uint16_t shiftMultiplier[4][32];
    uint16_t addend[4][32];
};

void PairQuantReciprocals(const QuantReciprocals& a, const QuantReciprocals& b,
                          ReciprocalPair* pair);

// Transforms and quantizes blocks a and b (which may be the same block);
// stores each block's coefficients in zigzag order and returns in *maskA and
// *maskB the masks of nonzero zigzag positions.
void ForwardDctQuantizePairAvx512(const uint8_t* a, const uint8_t* b,
                                  const ReciprocalPair* reciprocals, int16_t* zigzagA,
                                  int16_t* zigzagB, uint64_t* maskA, uint64_t* maskB);
