#include "x86/forward_dct_avx512.h"

// GCC 12 inlines several AVX-512 intrinsics (inserts, extracts, 128-bit lane
// shuffles, narrowing moves) with a deliberately undefined source register and
// then reports it as maybe uninitialized; the pragma precedes every include of
// the intrinsics header in this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "x86/forward_dct_avx512_kernel.h"

QUARNEL_TARGET_AVX512 void ForwardDctQuantizePairAvx512(const uint8_t* a, const uint8_t* b,
                                                        const QuantReciprocals* reciprocalsA,
                                                        const QuantReciprocals* reciprocalsB,
                                                        int16_t* zigzagA, int16_t* zigzagB,
                                                        uint64_t* maskA, uint64_t* maskB) {
    dct_avx512::ReciprocalPair pair;
    dct_avx512::PairReciprocals(*reciprocalsA, *reciprocalsB, &pair);
    dct_avx512::TransformQuantizePair(a, b, &pair, zigzagA, zigzagB, maskA, maskB);
}
