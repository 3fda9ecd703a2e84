// The vector operations of the 512-bit width, over which the width-generic
// bodies (*_vector_impl.h) are written. Included by AVX-512 files only, inside
// their anonymous namespace and target (see vector_target.h), after
// <immintrin.h>. A "block" is 256 bits: every permute stays inside its half
// of the register, so a 512-bit register carries two independent copies of
// the 256-bit computation.

// One line an operation, aligned as a table.
// clang-format off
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

// Chunk form (forward_dct_vector_impl.h): the two 64-bit halves of every
// 128 bits exchanged; even 64-bit chunks from a, odd ones from b; the four
// 16-bit values of each 64-bit half paired with those of the other.
QUARNEL_VECTOR_INLINE Vector SwapChunks(Vector a) { return _mm512_shuffle_epi32(a, _MM_PERM_BADC); }
QUARNEL_VECTOR_INLINE Vector JoinChunks(Vector a, Vector b) { return _mm512_mask_blend_epi32(0xCCCC, a, b); }
QUARNEL_VECTOR_INLINE Vector PairChunks(Vector a) {
    const Vector order = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
    return _mm512_shuffle_epi8(a, order);
}
// The low 128 bits of each block of a, then those of b; the high ones alike.
QUARNEL_VECTOR_INLINE Vector JoinLowHalves(Vector a, Vector b) {
    return _mm512_permutex2var_epi64(a, _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13), b);
}
QUARNEL_VECTOR_INLINE Vector JoinHighHalves(Vector a, Vector b) {
    return _mm512_permutex2var_epi64(a, _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15), b);
}
// (a, b) repeated over every 32 bits.
QUARNEL_VECTOR_INLINE Vector PairConstant(int16_t a, int16_t b) {
    return _mm512_set1_epi32(static_cast<int32_t>((uint32_t(uint16_t(b)) << 16) | uint16_t(a)));
}
// a in the even 64-bit chunks, b in the odd ones.
QUARNEL_VECTOR_INLINE Vector ChunkConstant(int16_t a, int16_t b) {
    return _mm512_broadcast_i64x4(_mm256_setr_epi16(a, a, a, a, b, b, b, b, a, a, a, a, b, b, b, b));
}
// clang-format on
