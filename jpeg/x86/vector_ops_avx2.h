// The vector operations of the 256-bit width, over which the width-generic
// bodies (*_vector_impl.h) are written. Included by AVX2 files only, inside
// their anonymous namespace and target (see vector_target.h), after
// <immintrin.h>. A "block" is 256 bits: the unit within which the generic
// bodies permute; here the whole register.

// One line an operation, aligned as a table.
// clang-format off
using Vector = __m256i;
constexpr int kVectorBytes = 32;

QUARNEL_VECTOR_INLINE Vector Zero() { return _mm256_setzero_si256(); }
QUARNEL_VECTOR_INLINE Vector Set8(uint8_t value) { return _mm256_set1_epi8(static_cast<char>(value)); }
QUARNEL_VECTOR_INLINE Vector Set16(int16_t value) { return _mm256_set1_epi16(value); }
QUARNEL_VECTOR_INLINE Vector Set32(int32_t value) { return _mm256_set1_epi32(value); }

QUARNEL_VECTOR_INLINE Vector Load(const void* address) { return _mm256_loadu_si256(static_cast<const __m256i*>(address)); }
QUARNEL_VECTOR_INLINE void Store(void* address, Vector a) { _mm256_storeu_si256(static_cast<__m256i*>(address), a); }
// 16 bytes from each address, as the low and the high half.
QUARNEL_VECTOR_INLINE Vector LoadHalves(const void* low, const void* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(static_cast<const __m128i*>(high)), 1);
}
QUARNEL_VECTOR_INLINE void StoreHalves(void* low, void* high, Vector a) {
    _mm_storeu_si128(static_cast<__m128i*>(low), _mm256_castsi256_si128(a));
    _mm_storeu_si128(static_cast<__m128i*>(high), _mm256_extracti128_si256(a, 1));
}

QUARNEL_VECTOR_INLINE Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
QUARNEL_VECTOR_INLINE Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
QUARNEL_VECTOR_INLINE Vector Add16(Vector a, Vector b) { return _mm256_add_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector Sub16(Vector a, Vector b) { return _mm256_sub_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector Add32(Vector a, Vector b) { return _mm256_add_epi32(a, b); }
QUARNEL_VECTOR_INLINE Vector MulLow16(Vector a, Vector b) { return _mm256_mullo_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector MulHighUnsigned16(Vector a, Vector b) { return _mm256_mulhi_epu16(a, b); }
// Products of adjacent signed 16-bit pairs, summed into 32-bit lanes.
QUARNEL_VECTOR_INLINE Vector MulAddPairs16(Vector a, Vector b) { return _mm256_madd_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector MinUnsigned16(Vector a, Vector b) { return _mm256_min_epu16(a, b); }
QUARNEL_VECTOR_INLINE Vector Abs16(Vector a) { return _mm256_abs_epi16(a); }
// `magnitude` with the sign of `value`; lanes where `value` is 0 must hold 0.
QUARNEL_VECTOR_INLINE Vector CopySign16(Vector magnitude, Vector value) {
    return _mm256_sign_epi16(magnitude, value);
}
// All ones in each lane where a and b are equal.
QUARNEL_VECTOR_INLINE Vector CompareEqual8(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
QUARNEL_VECTOR_INLINE Vector CompareEqual16(Vector a, Vector b) { return _mm256_cmpeq_epi16(a, b); }

template <int N> QUARNEL_VECTOR_INLINE Vector ShiftLeft16(Vector a) { return _mm256_slli_epi16(a, N); }
template <int N> QUARNEL_VECTOR_INLINE Vector ShiftRight16(Vector a) { return _mm256_srli_epi16(a, N); }
template <int N> QUARNEL_VECTOR_INLINE Vector ShiftRight32(Vector a) { return _mm256_srli_epi32(a, N); }
template <int N> QUARNEL_VECTOR_INLINE Vector ShiftRightSigned16(Vector a) { return _mm256_srai_epi16(a, N); }
template <int N> QUARNEL_VECTOR_INLINE Vector ShiftRightSigned32(Vector a) { return _mm256_srai_epi32(a, N); }

// Saturating narrowing of two vectors, per 128 bits: a's lanes, then b's.
QUARNEL_VECTOR_INLINE Vector Pack32(Vector a, Vector b) { return _mm256_packs_epi32(a, b); }
QUARNEL_VECTOR_INLINE Vector PackSigned16(Vector a, Vector b) { return _mm256_packs_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector PackUnsigned16(Vector a, Vector b) { return _mm256_packus_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector InterleaveLow8(Vector a, Vector b) { return _mm256_unpacklo_epi8(a, b); }
QUARNEL_VECTOR_INLINE Vector InterleaveHigh8(Vector a, Vector b) { return _mm256_unpackhi_epi8(a, b); }
QUARNEL_VECTOR_INLINE Vector InterleaveLow16(Vector a, Vector b) { return _mm256_unpacklo_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector InterleaveHigh16(Vector a, Vector b) { return _mm256_unpackhi_epi16(a, b); }
QUARNEL_VECTOR_INLINE Vector InterleaveLow32(Vector a, Vector b) { return _mm256_unpacklo_epi32(a, b); }
QUARNEL_VECTOR_INLINE Vector InterleaveHigh32(Vector a, Vector b) { return _mm256_unpackhi_epi32(a, b); }
// Byte k of each 128 bits of the result is byte index[k] of the same 128
// bits of a, or 0 where the index has its top bit set.
QUARNEL_VECTOR_INLINE Vector ShuffleBytes(Vector a, Vector index) { return _mm256_shuffle_epi8(a, index); }

// The top bit of each byte, byte k of the block at bit k.
QUARNEL_VECTOR_INLINE uint32_t MoveMask8(Vector a) { return static_cast<uint32_t>(_mm256_movemask_epi8(a)); }

// The block's two 128-bit halves exchanged.
QUARNEL_VECTOR_INLINE Vector ExchangeHalves(Vector a) { return _mm256_permute2x128_si256(a, a, 0x01); }
// The 32-bit (64-bit) values of the low half and the high half taken in
// turns: low 0, high 0, low 1, high 1, ...
QUARNEL_VECTOR_INLINE Vector InterleaveHalves32(Vector a) {
    return _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}
QUARNEL_VECTOR_INLINE Vector InterleaveHalves64(Vector a) { return _mm256_permute4x64_epi64(a, 0xD8); }

// Chunk form (forward_dct_vector_impl.h): the two 64-bit halves of every
// 128 bits exchanged; even 64-bit chunks from a, odd ones from b; the four
// 16-bit values of each 64-bit half paired with those of the other.
QUARNEL_VECTOR_INLINE Vector SwapChunks(Vector a) { return _mm256_shuffle_epi32(a, 0x4E); }
QUARNEL_VECTOR_INLINE Vector JoinChunks(Vector a, Vector b) { return _mm256_blend_epi32(a, b, 0xCC); }
QUARNEL_VECTOR_INLINE Vector PairChunks(Vector a) {
    const Vector order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
                                          0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    return _mm256_shuffle_epi8(a, order);
}
// The low 128 bits of each block of a, then those of b; the high ones alike.
QUARNEL_VECTOR_INLINE Vector JoinLowHalves(Vector a, Vector b) { return _mm256_permute2x128_si256(a, b, 0x20); }
QUARNEL_VECTOR_INLINE Vector JoinHighHalves(Vector a, Vector b) { return _mm256_permute2x128_si256(a, b, 0x31); }
// (a, b) repeated over every 32 bits.
QUARNEL_VECTOR_INLINE Vector PairConstant(int16_t a, int16_t b) {
    return _mm256_set1_epi32(static_cast<int32_t>((uint32_t(uint16_t(b)) << 16) | uint16_t(a)));
}
// a in the even 64-bit chunks, b in the odd ones.
QUARNEL_VECTOR_INLINE Vector ChunkConstant(int16_t a, int16_t b) {
    return _mm256_setr_epi16(a, a, a, a, b, b, b, b, a, a, a, a, b, b, b, b);
}
// clang-format on
