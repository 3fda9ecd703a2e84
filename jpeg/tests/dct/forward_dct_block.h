// The SSE4 and AVX2 forward DCT and quantization of one 8x8 block, exactly
// equal to ForwardDct followed by QuantizeBlock (the width-generic bodies of
// forward_dct_vector_impl.h and forward_dct_block_impl.h at each width), as
// functions of their own for the tests and the stage benchmark. The library
// never calls them: its MCU loops inline the same kernels.
#pragma once

#include <cstdint>

#include "context/cpu_level.h"
#include "dct/quant_reciprocals.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

struct BlockTransform {
    const char* name;  // the level's name
    CpuLevel level;    // the level that runs it
    // Transforms and quantizes one block of 64 samples by reciprocals prepared
    // for CoefficientLayout::kVectorRows; stores the coefficients in that
    // layout, as the MCU loop codes them, and returns the mask of nonzero
    // coefficients in zigzag order (bit k set when zigzag position k is nonzero).
    uint64_t (*forwardDctQuantize)(const uint8_t* samples, const QuantReciprocals* reciprocals,
                                   int16_t* coefficients);
    // The two halves on their own, natural order in and out (for the tests).
    void (*forwardDct)(int16_t* transform, const uint8_t* samples);
    void (*quantizeBlock)(int16_t* coefficients, const int16_t* transform,
                          const QuantReciprocals* reciprocals);
};

extern const BlockTransform kBlockTransformSse4;
extern const BlockTransform kBlockTransformAvx2;
