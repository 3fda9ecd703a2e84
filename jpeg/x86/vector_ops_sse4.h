// The vector operations of the 128-bit width (SSE4.2), over which the
// width-generic bodies (*_vector_impl.h, *_block_impl.h) are written.
// Included by SSE4 files only, inside their anonymous namespace and target
// (see vector_target.h), after <immintrin.h>. A "block" is 256 bits, as at
// the 256-bit width, held in two 128-bit registers: an operation that works
// within 128 bits works on each half, and moving 128-bit halves between
// blocks only renames registers. The bodies therefore run unchanged, on
// twice the instructions of the 256-bit width.

struct Vector {
    __m128i low, high;
};
constexpr int kVectorBytes = 32;

// Each operation on both halves; one line an operation, aligned as a table.
#define QUARNEL_HALVES_1(name, intrinsic) \
    QUARNEL_VECTOR_INLINE Vector name(Vector a) { return {intrinsic(a.low), intrinsic(a.high)}; }
#define QUARNEL_HALVES_2(name, intrinsic)                        \
    QUARNEL_VECTOR_INLINE Vector name(Vector a, Vector b) {      \
        return {intrinsic(a.low, b.low), intrinsic(a.high, b.high)}; \
    }
#define QUARNEL_HALVES_SHIFT(name, intrinsic)                                                  \
    template <int N> QUARNEL_VECTOR_INLINE Vector name(Vector a) {                             \
        return {intrinsic(a.low, N), intrinsic(a.high, N)};                                    \
    }

// clang-format off
QUARNEL_VECTOR_INLINE Vector Both(__m128i half) { return {half, half}; }
QUARNEL_VECTOR_INLINE Vector Zero() { return Both(_mm_setzero_si128()); }
QUARNEL_VECTOR_INLINE Vector Set8(uint8_t value) { return Both(_mm_set1_epi8(static_cast<char>(value))); }
QUARNEL_VECTOR_INLINE Vector Set16(int16_t value) { return Both(_mm_set1_epi16(value)); }
QUARNEL_VECTOR_INLINE Vector Set32(int32_t value) { return Both(_mm_set1_epi32(value)); }

QUARNEL_VECTOR_INLINE Vector Load(const void* address) {
    const __m128i* p = static_cast<const __m128i*>(address);
    return {_mm_loadu_si128(p), _mm_loadu_si128(p + 1)};
}
QUARNEL_VECTOR_INLINE void Store(void* address, Vector a) {
    __m128i* p = static_cast<__m128i*>(address);
    _mm_storeu_si128(p, a.low);
    _mm_storeu_si128(p + 1, a.high);
}
// 16 bytes from each address, as the low and the high half.
QUARNEL_VECTOR_INLINE Vector LoadHalves(const void* low, const void* high) {
    return {_mm_loadu_si128(static_cast<const __m128i*>(low)), _mm_loadu_si128(static_cast<const __m128i*>(high))};
}
QUARNEL_VECTOR_INLINE void StoreHalves(void* low, void* high, Vector a) {
    _mm_storeu_si128(static_cast<__m128i*>(low), a.low);
    _mm_storeu_si128(static_cast<__m128i*>(high), a.high);
}

QUARNEL_HALVES_2(And, _mm_and_si128)
QUARNEL_HALVES_2(Or, _mm_or_si128)
QUARNEL_HALVES_2(Add16, _mm_add_epi16)
QUARNEL_HALVES_2(Sub16, _mm_sub_epi16)
QUARNEL_HALVES_2(Add32, _mm_add_epi32)
QUARNEL_HALVES_2(MulLow16, _mm_mullo_epi16)
QUARNEL_HALVES_2(MulHighUnsigned16, _mm_mulhi_epu16)
// Products of adjacent signed 16-bit pairs, summed into 32-bit lanes.
QUARNEL_HALVES_2(MulAddPairs16, _mm_madd_epi16)
QUARNEL_HALVES_2(MinUnsigned16, _mm_min_epu16)
QUARNEL_HALVES_1(Abs16, _mm_abs_epi16)
// `magnitude` with the sign of `value`; lanes where `value` is 0 must hold 0.
QUARNEL_HALVES_2(CopySign16, _mm_sign_epi16)
// All ones in each lane where a and b are equal.
QUARNEL_HALVES_2(CompareEqual8, _mm_cmpeq_epi8)
QUARNEL_HALVES_2(CompareEqual16, _mm_cmpeq_epi16)

QUARNEL_HALVES_SHIFT(ShiftLeft16, _mm_slli_epi16)
QUARNEL_HALVES_SHIFT(ShiftRight16, _mm_srli_epi16)
QUARNEL_HALVES_SHIFT(ShiftRight32, _mm_srli_epi32)
QUARNEL_HALVES_SHIFT(ShiftRightSigned16, _mm_srai_epi16)
QUARNEL_HALVES_SHIFT(ShiftRightSigned32, _mm_srai_epi32)

// Saturating narrowing of two vectors, per 128 bits: a's lanes, then b's.
QUARNEL_HALVES_2(Pack32, _mm_packs_epi32)
QUARNEL_HALVES_2(PackSigned16, _mm_packs_epi16)
QUARNEL_HALVES_2(PackUnsigned16, _mm_packus_epi16)
QUARNEL_HALVES_2(InterleaveLow8, _mm_unpacklo_epi8)
QUARNEL_HALVES_2(InterleaveHigh8, _mm_unpackhi_epi8)
QUARNEL_HALVES_2(InterleaveLow16, _mm_unpacklo_epi16)
QUARNEL_HALVES_2(InterleaveHigh16, _mm_unpackhi_epi16)
QUARNEL_HALVES_2(InterleaveLow32, _mm_unpacklo_epi32)
QUARNEL_HALVES_2(InterleaveHigh32, _mm_unpackhi_epi32)
// Byte k of each 128 bits of the result is byte index[k] of the same 128
// bits of a, or 0 where the index has its top bit set.
QUARNEL_HALVES_2(ShuffleBytes, _mm_shuffle_epi8)

// The top bit of each byte, byte k of the block at bit k.
QUARNEL_VECTOR_INLINE uint32_t MoveMask8(Vector a) {
    return static_cast<uint32_t>(_mm_movemask_epi8(a.low)) | (static_cast<uint32_t>(_mm_movemask_epi8(a.high)) << 16);
}

// The block's two 128-bit halves exchanged.
QUARNEL_VECTOR_INLINE Vector ExchangeHalves(Vector a) { return {a.high, a.low}; }
// The 32-bit (64-bit) values of the low half and the high half taken in
// turns: low 0, high 0, low 1, high 1, ...
QUARNEL_VECTOR_INLINE Vector InterleaveHalves32(Vector a) {
    return {_mm_unpacklo_epi32(a.low, a.high), _mm_unpackhi_epi32(a.low, a.high)};
}
QUARNEL_VECTOR_INLINE Vector InterleaveHalves64(Vector a) {
    return {_mm_unpacklo_epi64(a.low, a.high), _mm_unpackhi_epi64(a.low, a.high)};
}

// Chunk form (forward_dct_vector_impl.h): the two 64-bit halves of every
// 128 bits exchanged; even 64-bit chunks from a, odd ones from b; the four
// 16-bit values of each 64-bit half paired with those of the other.
QUARNEL_VECTOR_INLINE __m128i SwapChunksHalf(__m128i a) { return _mm_shuffle_epi32(a, 0x4E); }
QUARNEL_VECTOR_INLINE __m128i JoinChunksHalf(__m128i a, __m128i b) { return _mm_blend_epi16(a, b, 0xF0); }
QUARNEL_VECTOR_INLINE __m128i PairChunksHalf(__m128i a) {
    return _mm_shuffle_epi8(a, _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
}
QUARNEL_HALVES_1(SwapChunks, SwapChunksHalf)
QUARNEL_HALVES_2(JoinChunks, JoinChunksHalf)
QUARNEL_HALVES_1(PairChunks, PairChunksHalf)
// The low 128 bits of each block of a, then those of b; the high ones alike.
QUARNEL_VECTOR_INLINE Vector JoinLowHalves(Vector a, Vector b) { return {a.low, b.low}; }
QUARNEL_VECTOR_INLINE Vector JoinHighHalves(Vector a, Vector b) { return {a.high, b.high}; }
// (a, b) repeated over every 32 bits.
QUARNEL_VECTOR_INLINE Vector PairConstant(int16_t a, int16_t b) {
    return Set32(static_cast<int32_t>((uint32_t(uint16_t(b)) << 16) | uint16_t(a)));
}
// a in the even 64-bit chunks, b in the odd ones.
QUARNEL_VECTOR_INLINE Vector ChunkConstant(int16_t a, int16_t b) {
    return Both(_mm_setr_epi16(a, a, a, a, b, b, b, b));
}
// clang-format on

#undef QUARNEL_HALVES_1
#undef QUARNEL_HALVES_2
#undef QUARNEL_HALVES_SHIFT
