// The transform and quantization of the widths whose block (256 bits) holds
// one 8x8 block: the 256-bit width and the 128-bit width, which keeps a
// block in two registers. One block per call, coefficients stored as the
// registers hold them (the vector row layout of context/block_layout.h), the
// nonzero mask gathered into zigzag order with byte shuffles.
//
// Included by the AVX2 and SSE4 transform files and MCU loops inside their
// anonymous namespace and target, after their width's operations
// (x86/vector_ops_*.h) and forward_dct_vector_impl.h.

QUARNEL_VECTOR_INLINE ReciprocalRegisters LoadReciprocals(const QuantReciprocals* r) {
    auto registerAt = [r](int entry) {
        return ReciprocalRegister{Load(r->addend + entry), Load(r->multiplier + entry),
                                  Load(r->shiftMultiplier + entry)};
    };
    return {registerAt(0), registerAt(16), registerAt(32), registerAt(48)};
}

// The rows of one block as the transform leaves them (the vector row layout).
QUARNEL_VECTOR_INLINE void StoreVectorRows(int16_t* block, const TransformRows& rows) {
    Store(block, rows.rows04);
    Store(block + 16, rows.rows26);
    Store(block + 32, rows.rows15);
    Store(block + 48, rows.rows37);
}

// The same in natural order, and back (for the tests' entry points).
QUARNEL_VECTOR_INLINE void StoreNatural(int16_t* block, const TransformRows& rows) {
    alignas(32) int16_t layout[64];
    StoreVectorRows(layout, rows);
    for (int entry = 0; entry < 64; ++entry) {
        block[NaturalIndex(CoefficientLayout::kVectorRows, entry)] = layout[entry];
    }
}

QUARNEL_VECTOR_INLINE TransformRows LoadNatural(const int16_t* block) {
    alignas(32) int16_t layout[64];
    for (int entry = 0; entry < 64; ++entry) {
        layout[entry] = block[NaturalIndex(CoefficientLayout::kVectorRows, entry)];
    }
    return {Load(layout), Load(layout + 16), Load(layout + 32), Load(layout + 48)};
}

// The mask of nonzero zigzag positions: zero flags packed to bytes, gathered
// into zigzag order by the byte shuffles of kZigzagFlagGather
// (context/block_layout.h), whose comment gives the sources' order.
QUARNEL_VECTOR_INLINE uint64_t ZigzagNonzeroMask(const TransformRows& rows) {
    const Vector zero = Zero();
    // 0xFF bytes for zero coefficients: layout registers 0 and 2, 1 and 3.
    const Vector flags02 = PackSigned16(CompareEqual16(rows.rows04, zero),
                                        CompareEqual16(rows.rows15, zero));
    const Vector flags13 = PackSigned16(CompareEqual16(rows.rows26, zero),
                                        CompareEqual16(rows.rows37, zero));
    const Vector sources[4] = {flags02, flags13, ExchangeHalves(flags02), ExchangeHalves(flags13)};
    uint64_t zeroMask = 0;
    for (int half = 0; half < 2; ++half) {
        Vector gathered = zero;
        for (int source = 0; source < 4; ++source) {
            gathered = Or(gathered, ShuffleBytes(sources[source],
                                                 Load(kZigzagFlagGather.index[half][source])));
        }
        zeroMask |= uint64_t{MoveMask8(gathered)} << (32 * half);
    }
    return ~zeroMask;
}

// A block of one value (blank paper, flat fills) has 63 zero AC coefficients
// and the DC coefficient 64 (s - 128), exactly as the transform gives.
QUARNEL_VECTOR_INLINE bool IsFlat(const uint8_t* samples) {
    const Vector first = Set8(samples[0]);
    const Vector same =
        And(CompareEqual8(Load(samples), first), CompareEqual8(Load(samples + 32), first));
    return MoveMask8(same) == 0xFFFFFFFFu;
}

// Transforms and quantizes one block: coefficients out in the vector layout
// (the DC coefficient first), the mask of nonzero zigzag positions returned.
QUARNEL_VECTOR_INLINE uint64_t TransformQuantizeBlock(const uint8_t* samples,
                                                      const QuantReciprocals* reciprocals,
                                                      int16_t* coefficients) {
    if (IsFlat(samples)) {
        for (int i = 0; i < 64; i += 16) {
            Store(coefficients + i, Zero());
        }
        coefficients[0] = QuantizeByReciprocal(64 * (int32_t{samples[0]} - 128), *reciprocals, 0);
        return coefficients[0] != 0 ? 1 : 0;
    }
    const TransformRows quantized =
        QuantizeRows(Transform(Load(samples), Load(samples + 32)), LoadReciprocals(reciprocals));
    StoreVectorRows(coefficients, quantized);
    return ZigzagNonzeroMask(quantized);
}
