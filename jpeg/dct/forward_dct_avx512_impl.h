// The 512-bit width's own part of the transform and quantization: block
// pairing (one block in each 256-bit half) and the word permutes (AVX-512
// BW) that leave each block's coefficients in zigzag order.
//
// Included by forward_dct_avx512.cpp and encode_mcus_avx512.cpp inside their
// anonymous namespace and AVX-512 target, after x86/vector_ops_avx512.h and
// forward_dct_vector_impl.h.

QUARNEL_VECTOR_INLINE Vector Load(const void* address) {
    return _mm512_loadu_si512(address);
}

// 32 bytes of block a in the low half, of block b in the high half.
QUARNEL_VECTOR_INLINE Vector LoadHalves(const uint8_t* a, const uint8_t* b) {
    return _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a))),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), 1);
}

QUARNEL_VECTOR_INLINE ReciprocalRegisters LoadReciprocals(const ReciprocalPair* r) {
    ReciprocalRegister registers[4];
    for (int i = 0; i < 4; ++i) {
        registers[i] = {Load(r->addend[i]), Load(r->multiplier[i]), Load(r->shiftMultiplier[i])};
    }
    return {registers[0], registers[1], registers[2], registers[3]};
}

// One block's 64 coefficients in zigzag order from its joined registers X
// (layout entries 0-31) and Y (32-63) by the word permutes of
// kZigzagWordPermute (context/block_layout.h); returns the mask of nonzero
// positions.
QUARNEL_VECTOR_INLINE uint64_t StoreZigzag(Vector x, Vector y, int16_t* zigzag) {
    const Vector low = _mm512_permutex2var_epi16(x, Load(kZigzagWordPermute.index[0]), y);
    const Vector high = _mm512_permutex2var_epi16(x, Load(kZigzagWordPermute.index[1]), y);
    _mm512_storeu_si512(zigzag, low);
    _mm512_storeu_si512(zigzag + 32, high);
    return uint64_t{_mm512_test_epi16_mask(low, low)} |
           (uint64_t{_mm512_test_epi16_mask(high, high)} << 32);
}

QUARNEL_VECTOR_INLINE bool IsFlat(const uint8_t* samples) {
    return _mm512_cmpneq_epi8_mask(Load(samples),
                                   _mm512_set1_epi8(static_cast<char>(samples[0]))) == 0;
}

// A block of one value s: 63 zero AC coefficients and the DC 64 (s - 128), as
// the transform gives, quantized by the same reciprocal steps as the lanes.
QUARNEL_VECTOR_INLINE uint64_t StoreFlat(uint8_t sample, const ReciprocalPair* r, int half,
                                         int16_t* zigzag) {
    _mm512_storeu_si512(zigzag, Zero());
    _mm512_storeu_si512(zigzag + 32, Zero());
    zigzag[0] = QuantizeByReciprocal(64 * (int32_t{sample} - 128), r->addend[0][16 * half],
                                     r->multiplier[0][16 * half], r->shiftMultiplier[0][16 * half]);
    return zigzag[0] != 0 ? 1 : 0;
}

// Transforms and quantizes blocks a and b; stores their coefficients in
// zigzag order and their nonzero masks.
QUARNEL_VECTOR_INLINE void TransformQuantizePair(const uint8_t* a, const uint8_t* b,
                                                 const ReciprocalPair* reciprocals,
                                                 int16_t* zigzagA, int16_t* zigzagB,
                                                 uint64_t* maskA, uint64_t* maskB) {
    // Two blocks of one value each (blank paper) take a scalar shortcut with the same results.
    if (IsFlat(a) && IsFlat(b)) {
        *maskA = StoreFlat(a[0], reciprocals, 0, zigzagA);
        *maskB = StoreFlat(b[0], reciprocals, 1, zigzagB);
        return;
    }
    const TransformRows q = QuantizeRows(Transform(LoadHalves(a, b), LoadHalves(a + 32, b + 32)),
                                         LoadReciprocals(reciprocals));
    // Registers 0 and 1, 2 and 3 of each block.
    *maskA = StoreZigzag(_mm512_shuffle_i64x2(q.rows04, q.rows26, 0x44),
                         _mm512_shuffle_i64x2(q.rows15, q.rows37, 0x44), zigzagA);
    *maskB = StoreZigzag(_mm512_shuffle_i64x2(q.rows04, q.rows26, 0xEE),
                         _mm512_shuffle_i64x2(q.rows15, q.rows37, 0xEE), zigzagB);
}
