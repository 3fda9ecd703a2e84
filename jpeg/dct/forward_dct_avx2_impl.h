// The 256-bit width's own part of the transform and quantization: one block
// per call, coefficients stored as the registers hold them (rows in
// kVectorRowOrder), the nonzero mask gathered into zigzag order with byte
// shuffles.
//
// Included by forward_dct_avx2.cpp and encode_mcus_avx2.cpp inside their
// anonymous namespace and AVX2 target, after x86/vector_ops_avx2.h and
// forward_dct_vector_impl.h.

QUARNEL_VECTOR_INLINE Vector Load(const void* address) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(address));
}

QUARNEL_VECTOR_INLINE ReciprocalRegisters LoadReciprocals(const QuantReciprocals* r) {
    auto registerAt = [r](int entry) {
        return ReciprocalRegister{Load(r->addend + entry), Load(r->multiplier + entry),
                                  Load(r->shiftMultiplier + entry)};
    };
    return {registerAt(0), registerAt(16), registerAt(32), registerAt(48)};
}

QUARNEL_VECTOR_INLINE void StoreRowPair(int16_t* block, Vector rows, int upperRow, int lowerRow) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * upperRow),
                     _mm256_castsi256_si128(rows));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * lowerRow),
                     _mm256_extracti128_si256(rows, 1));
}

QUARNEL_VECTOR_INLINE void StoreNatural(int16_t* block, const TransformRows& rows) {
    StoreRowPair(block, rows.rows04, 0, 4);
    StoreRowPair(block, rows.rows26, 2, 6);
    StoreRowPair(block, rows.rows15, 1, 5);
    StoreRowPair(block, rows.rows37, 3, 7);
}

QUARNEL_VECTOR_INLINE Vector LoadRowPair(const int16_t* block, int upperRow, int lowerRow) {
    const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * upperRow));
    const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * lowerRow));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(upper), lower, 1);
}

// Byte shuffles that gather the per-coefficient zero flags into zigzag order.
// The flags arrive in two registers, rows [0 1 | 4 5] and [2 3 | 6 7], and
// each again with its lanes exchanged, so that every lane of the four sources
// holds a different pair of rows. Output register h holds zigzag positions
// 32h..32h+31; each of its bytes comes from the one source whose lane holds
// that coefficient's row (0x80 yields 0 in the other three).
struct ZigzagGather {
    alignas(32) uint8_t index[2][4][32];
};

// The pair of rows (0: rows 0-1, ... 3: rows 6-7) that lane `lane` of source
// `source` holds: the two flag registers, then their exchanged copies.
constexpr int SourceRowPair(int source, int lane) {
    constexpr int kRowPairs[4][2] = {{0, 2}, {1, 3}, {2, 0}, {3, 1}};
    return kRowPairs[source][lane];
}

constexpr ZigzagGather MakeZigzagGather() {
    ZigzagGather gather{};
    for (int half = 0; half < 2; ++half) {
        for (int source = 0; source < 4; ++source) {
            for (int byte = 0; byte < 32; ++byte) {
                const int natural = ZigzagOrder[32 * half + byte];
                const int row = natural / 8;
                gather.index[half][source][byte] = row / 2 == SourceRowPair(source, byte / 16)
                                                       ? uint8_t((row % 2) * 8 + natural % 8)
                                                       : uint8_t(0x80);
            }
        }
    }
    return gather;
}

constexpr ZigzagGather kZigzagGather = MakeZigzagGather();

QUARNEL_VECTOR_INLINE uint64_t ZigzagNonzeroMask(const TransformRows& rows) {
    const Vector zero = Zero();
    // 0xFF bytes for zero coefficients: [r0 r1 | r4 r5] and [r2 r3 | r6 r7].
    const Vector flags0145 = _mm256_packs_epi16(_mm256_cmpeq_epi16(rows.rows04, zero),
                                                _mm256_cmpeq_epi16(rows.rows15, zero));
    const Vector flags2367 = _mm256_packs_epi16(_mm256_cmpeq_epi16(rows.rows26, zero),
                                                _mm256_cmpeq_epi16(rows.rows37, zero));
    const Vector sources[4] = {flags0145, flags2367, SwapHalves(flags0145), SwapHalves(flags2367)};
    uint64_t zeroMask = 0;
    for (int half = 0; half < 2; ++half) {
        Vector gathered = zero;
        for (int source = 0; source < 4; ++source) {
            gathered = _mm256_or_si256(
                gathered,
                _mm256_shuffle_epi8(sources[source], Load(kZigzagGather.index[half][source])));
        }
        zeroMask |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(gathered))} << (32 * half);
    }
    return ~zeroMask;
}

// A block of one value (blank paper, flat fills) has 63 zero AC coefficients
// and the DC coefficient 64 (s - 128), exactly as the transform gives.
QUARNEL_VECTOR_INLINE bool IsFlat(const uint8_t* samples) {
    const Vector first = _mm256_set1_epi8(static_cast<char>(samples[0]));
    const Vector same = _mm256_and_si256(_mm256_cmpeq_epi8(Load(samples), first),
                                         _mm256_cmpeq_epi8(Load(samples + 32), first));
    return _mm256_movemask_epi8(same) == -1;
}

// The rows of one block as the transform leaves them, in kVectorRowOrder.
QUARNEL_VECTOR_INLINE void StoreVectorRows(int16_t* block, const TransformRows& rows) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block), rows.rows04);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 16), rows.rows26);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 32), rows.rows15);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 48), rows.rows37);
}

// Transforms and quantizes one block: coefficients out in kVectorRowOrder
// (the DC coefficient first), the mask of nonzero zigzag positions returned.
QUARNEL_VECTOR_INLINE uint64_t TransformQuantizeBlock(const uint8_t* samples,
                                                      const QuantReciprocals* reciprocals,
                                                      int16_t* coefficients) {
    if (IsFlat(samples)) {
        for (int i = 0; i < 64; i += 16) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(coefficients + i), Zero());
        }
        coefficients[0] = QuantizeByReciprocal(64 * (int32_t{samples[0]} - 128), *reciprocals, 0);
        return coefficients[0] != 0 ? 1 : 0;
    }
    const TransformRows quantized =
        QuantizeRows(Transform(Load(samples), Load(samples + 32)), LoadReciprocals(reciprocals));
    StoreVectorRows(coefficients, quantized);
    return ZigzagNonzeroMask(quantized);
}
