// GCC 12 inlines several AVX-512 intrinsics with a deliberately undefined
// source register and then reports it as maybe uninitialized; the pragma
// precedes the include of the intrinsics header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "context/block_layout.h"
#include "core/encode_mcus_vector.h"
#include "core/mcu_margin.h"
#include "dct/reciprocal_pair.h"
#include "dct/transform_constants.h"
#include "stream/byte_stream.h"
#include "x86/vector_target.h"

namespace quarnel {

QUARNEL_BEGIN_TARGET_AVX512
namespace {

// Each part needs the ones before it.
// clang-format off
#include "x86/vector_ops_avx512.h"
#include "dct/forward_dct_vector_impl.h"
#include "dct/forward_dct_avx512_impl.h"
#include "huffman/word_bit_writer_impl.h"
#include "huffman/word_block_coder_impl.h"
// clang-format on

// Block pairing: two blocks a transform, one in each 256-bit half,
// coefficients left in zigzag order by word permutes.
constexpr uint32_t kBlocksPerTransform = 2;
constexpr CoefficientLayout kCoefficientLayout = CoefficientLayout::kZigzag;
constexpr CoefficientLayout kReciprocalLayout = CoefficientLayout::kVectorRows;
using GroupReciprocals = ReciprocalPair;

QUARNEL_VECTOR_INLINE void PrepareGroupReciprocals(const QuantReciprocals* const* perBlock,
                                                   GroupReciprocals* group) {
    PairQuantReciprocals(*perBlock[0], *perBlock[1], group);
}

QUARNEL_VECTOR_INLINE void TransformQuantizeGroup(const uint8_t* const* samples,
                                                  const GroupReciprocals* group,
                                                  int16_t (*coefficients)[64], uint64_t* masks) {
    TransformQuantizePair(samples[0], samples[1], group, coefficients[0], coefficients[1],
                          &masks[0], &masks[1]);
}

#include "core/encode_mcus_impl.h"

}  // namespace

int EncodeMcusAvx512(EncoderContext* context, uint32_t mcuEnd) {
    return RunMcuLoop(context, mcuEnd);
}
QUARNEL_END_TARGET

}  // namespace quarnel
