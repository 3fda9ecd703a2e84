// The vector operations of the 512-bit width, over which the width-generic
// bodies (*_vector_impl.h) are written. Included by AVX-512 files only, inside
// their anonymous namespace and target (see vector_target.h), after
// <immintrin.h>. A "block" is 256 bits: every permute stays inside its half
// of the register, so a 512-bit register carries two independent copies of
// the 256-bit computation.

using Vector = __m512i;
constexpr int kVectorBytes = 64;

QUARNEL_VECTOR_INLINE Vector Zero() { return _mm512_setzero_si512(); }
QUARNEL_VECTOR_INLINE Vector Set16(int16_t value) { return _mm512_set1_epi16(value); }
QUARNEL_VECTOR_INLINE Vector Set32(int32_t value) { return _mm512_set1_epi32(value); }

QUARNEL_VECTOR_INLINE Vector Add16(Vector a, Vector b) { return _mm512_add_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector Sub16(Vector a, Vector b) { return _mm512_sub_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector Add32(Vector a, Vector b) { return _mm512_add_epi32(a, b); }
QUARNEL_VECTOR_INLINE Vector MulLow16(Vector a, Vector b) { return _mm512_mullo_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector MulHighUnsigned16(Vector a, Vector b) { return _mm512_mulhi_epu16(a, b); }
// Products of adjacent signed 16-bit pairs, summed into 32-bit lanes.
QUARNEL_VECTOR_INLINE Vector MulAddPairs16(Vector a, Vector b) { return _mm512_madd_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector MinUnsigned16(Vector a, Vector b) { return _mm512_min_epu16(a, b); }
QUARNEL_VECTOR_INLINE Vector Abs16(Vector a) { return _mm512_abs_epi16(a); }
// `magnitude` with the sign of `value`; lanes where `value` is 0 must hold 0,
// so negating the lanes of negative values is enough.
QUARNEL_VECTOR_INLINE Vector CopySign16(Vector magnitude, Vector value) {
    return _mm512_mask_sub_epi16(magnitude, _mm512_movepi16_mask(value), Zero(), magnitude);
}

template <int N> QUARNEL_VECTOR_INLINE Vector ShiftLeft16(Vector a) { return _mm512_slli_epi16(a, N); }
template <int N> QUARNEL_VECTOR_INLINE Vector ShiftRight16(Vector a) { return _mm512_srli_epi16(a, N); }
template <int N> QUARNEL_VECTOR_INLINE Vector ShiftRightSigned16(Vector a) { return _mm512_srai_epi16(a, N); }
template <int N> QUARNEL_VECTOR_INLINE Vector ShiftRightSigned32(Vector a) { return _mm512_srai_epi32(a, N); }

// Signed saturating narrowing of two vectors of 32-bit lanes, per 128 bits.
QUARNEL_VECTOR_INLINE Vector Pack32(Vector a, Vector b) { return _mm512_packs_epi32(a, b); }
QUARNEL_VECTOR_INLINE Vector InterleaveLow8(Vector a, Vector b) { return _mm512_unpacklo_epi8(a, b); }
QUARNEL_VECTOR_INLINE Vector InterleaveHigh8(Vector a, Vector b) { return _mm512_unpackhi_epi8(a, b); }
QUARNEL_VECTOR_INLINE Vector InterleaveLow16(Vector a, Vector b) { return _mm512_unpacklo_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector InterleaveHigh16(Vector a, Vector b) { return _mm512_unpackhi_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector InterleaveLow32(Vector a, Vector b) { return _mm512_unpacklo_epi32(a, b); }
QUARNEL_VECTOR_INLINE Vector InterleaveHigh32(Vector a, Vector b) { return _mm512_unpackhi_epi32(a, b); }

// The two 128-bit halves of each block exchanged.
QUARNEL_VECTOR_INLINE Vector SwapHalves(Vector a) { return _mm512_shuffle_i64x2(a, a, 0xB1); }
// The low half of each block from a, the high half from b.
QUARNEL_VECTOR_INLINE Vector JoinHalves(Vector a, Vector b) { return _mm512_mask_blend_epi32(0xF0F0, a, b); }
// The four 64-bit elements of each block, reordered by Order (two bits an element).
template <int Order> QUARNEL_VECTOR_INLINE Vector Permute64(Vector a) {
    return _mm512_permutex_epi64(a, Order);
}
// (a, b) repeated over the low half of each block, (c, d) over the high half.
QUARNEL_VECTOR_INLINE Vector PairConstant(int16_t a, int16_t b, int16_t c, int16_t d) {
    return _mm512_broadcast_i64x4(_mm256_setr_epi16(a, b, a, b, a, b, a, b, c, d, c, d, c, d, c, d));
}
