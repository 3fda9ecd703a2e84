#include "dct/forward_dct_avx512.h"

// GCC 12 inlines several AVX-512 intrinsics (inserts, extracts, 128-bit lane
// shuffles, narrowing moves) with a deliberately undefined source register and
// then reports it as maybe uninitialized; the pragma precedes the include of
// the intrinsics header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include "headers/zigzag_order.h"
#include "x86/vector_target.h"

void PairQuantReciprocals(const QuantReciprocals& a, const QuantReciprocals& b,
                          ReciprocalPair* pair) {
    for (int r = 0; r < 4; ++r) {
        for (int i = 0; i < 16; ++i) {
            pair->multiplier[r][i] = a.multiplier[16 * r + i];
            pair->multiplier[r][16 + i] = b.multiplier[16 * r + i];
            pair->shiftMultiplier[r][i] = a.shiftMultiplier[16 * r + i];
            pair->shiftMultiplier[r][16 + i] = b.shiftMultiplier[16 * r + i];
            pair->addend[r][i] = a.addend[16 * r + i];
            pair->addend[r][16 + i] = b.addend[16 * r + i];
        }
    }
}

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
