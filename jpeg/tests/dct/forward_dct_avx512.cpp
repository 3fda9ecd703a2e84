#include "dct/forward_dct_avx512.h"

// GCC 12 inlines several AVX-512 intrinsics (inserts, extracts, 128-bit lane
// shuffles, narrowing moves) with a deliberately undefined source register and
// then reports it as maybe uninitialized; the pragma precedes the include of
// the intrinsics header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include "context/block_layout.h"
#include "dct/transform_constants.h"
#include "x86/vector_target.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

QUARNEL_BEGIN_TARGET_AVX512
namespace {

// Each part needs the ones before it.
// clang-format off
#include "x86/vector_ops_avx512.h"
#include "dct/forward_dct_vector_impl.h"
#include "dct/forward_dct_avx512_impl.h"
// clang-format on

}  // namespace

void ForwardDctQuantizePairAvx512(const uint8_t* a, const uint8_t* b,
                                  const ReciprocalPair* reciprocals, int16_t* zigzagA,
                                  int16_t* zigzagB, uint64_t* maskA, uint64_t* maskB) {
    TransformQuantizePair(a, b, reciprocals, zigzagA, zigzagB, maskA, maskB);
}
QUARNEL_END_TARGET
