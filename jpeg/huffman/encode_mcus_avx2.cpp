/*
 * Builds the AVX2 form of the shared MCU loop, working on groups of one block. The included parts
 * supply the transform, bit writer and symbol coder; the definitions here fit them to a one-block
 * group, and EncodeMcusAvx2 is the entry point outside the anonymous namespace.
 */
#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "context/block_layout.h"
#include "dct/quant_reciprocals.h"
#include "dct/transform_constants.h"
#include "huffman/encode_mcus_vector.h"
#include "huffman/mcu_margin.h"
#include "stream/byte_stream.h"
#include "x86/vector_target.h"

QUARNEL_BEGIN_TARGET_AVX2
namespace {

// Each part needs the ones before it.
// clang-format off
#include "x86/vector_ops_avx2.h"
#include "dct/forward_dct_vector_impl.h"
#include "dct/forward_dct_avx2_impl.h"
#include "huffman/word_bit_writer_impl.h"
#include "huffman/word_block_coder_impl.h"
// clang-format on

// One block a transform, coefficients left as the registers hold them.
constexpr uint32_t kBlocksPerTransform = 1;
// With this layout PutAc finds a coefficient through kZigzagToVectorRows, while EncodeBlockWords
// takes the DC from entry 0 whatever the layout.
constexpr CoefficientLayout kCoefficientLayout = CoefficientLayout::kVectorRows;
using GroupReciprocals = const QuantReciprocals*;

QUARNEL_VECTOR_INLINE void PrepareGroupReciprocals(const QuantReciprocals* const* perBlock,
                                                   GroupReciprocals* group) {
    *group = perBlock[0];
}

QUARNEL_VECTOR_INLINE void TransformQuantizeGroup(const uint8_t* const* samples,
                                                  const GroupReciprocals* group,
                                                  int16_t (*coefficients)[64], uint64_t* masks) {
    // The mask must match the stored block, since PutAc skips the zigzag positions whose bits are
    // clear.
    masks[0] = TransformQuantizeBlock(samples[0], *group, coefficients[0]);
}

#include "huffman/encode_mcus_vector_impl.h"

}  // namespace

int EncodeMcusAvx2(EncoderContext* context, uint32_t mcuEnd) {
    return EncodeMcusVector(context, mcuEnd);
}
QUARNEL_END_TARGET
