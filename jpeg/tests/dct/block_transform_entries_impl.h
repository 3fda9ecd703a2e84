// The entry points of a BlockTransform (forward_dct_block.h), written once
// for the SSE4 and AVX2 widths. Included inside the width's anonymous
// namespace and target, after forward_dct_block_impl.h.

uint64_t EntryForwardDctQuantize(const uint8_t* samples, const QuantReciprocals* reciprocals,
                                 int16_t* coefficients) {
    return TransformQuantizeBlock(samples, reciprocals, coefficients);
}

void EntryForwardDct(int16_t* transform, const uint8_t* samples) {
    StoreNatural(transform, Transform(Load(samples), Load(samples + 32)));
}

void EntryQuantizeBlock(int16_t* coefficients, const int16_t* transform,
                        const QuantReciprocals* reciprocals) {
    StoreNatural(coefficients, QuantizeRows(LoadNatural(transform), LoadReciprocals(reciprocals)));
}
