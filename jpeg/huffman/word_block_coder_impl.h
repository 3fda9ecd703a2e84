// Huffman coding of one quantized block into a WordBitWriter (ITU T.81
// F.1.2.1 and F.1.2.2), the library's only symbol coder: the MCU loops and
// the block coder use it. It walks only the nonzero coefficients, through
// the block's 64-bit zigzag mask (bit k set when zigzag position k is
// nonzero).
//
// Included by every MCU loop and by the block coder inside their anonymous
// namespace (and, for a vector level, its target), after
// word_bit_writer_impl.h and context/block_layout.h.

namespace word_block_coder {

inline constexpr uint8_t kEndOfBlock = 0x00;
inline constexpr uint8_t kZeroRunLength = 0xF0;

// Entry of zigzag position `position` in a block kept in `Layout`
// (context/block_layout.h).
template <CoefficientLayout Layout>
QUARNEL_VECTOR_INLINE uint32_t CoefficientEntry(uint32_t position) {
    if constexpr (Layout == CoefficientLayout::kZigzag) {
        return position;
    } else if constexpr (Layout == CoefficientLayout::kVectorRows) {
        return kZigzagToVectorRows[position];
    } else {
        return static_cast<uint32_t>(ZigzagOrder[position]);
    }
}

// T.81 size category and extra bits of a DC difference or AC value: the low
// `size` bits of the value, or of value - 1 when it is negative.
struct SizedValue {
    uint32_t size;
    uint32_t extra;
};

QUARNEL_VECTOR_INLINE SizedValue Categorize(int32_t value) {
    const uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -value : value);
    const uint32_t size = static_cast<uint32_t>(std::bit_width(magnitude));
    const uint32_t bits = static_cast<uint32_t>(value + (value >> 31));
    return {size, bits & ((uint32_t{1} << size) - 1)};
}

// The codes of a component's DC and AC tables with room for each symbol's
// extra bits: an entry holds the code shifted left by the symbol's size (its
// low four bits) above five bits of code length plus size. Coding a value is
// then one load and one OR; the size needs no second shift.
QUARNEL_VECTOR_INLINE uint32_t SymbolWord(const HuffmanTable* table, uint32_t symbol) {
    const uint32_t size = symbol & 15;
    return ((uint32_t{table->code[symbol]} << size) << 5) | (table->codeLength[symbol] + size);
}

// A component's symbol words, prepared once a scan for the MCU loops.
struct SymbolWords {
    uint32_t dc[16];
    uint32_t ac[256];
    QUARNEL_VECTOR_INLINE uint32_t Dc(uint32_t size) const { return dc[size]; }
    QUARNEL_VECTOR_INLINE uint32_t Ac(uint32_t symbol) const { return ac[symbol]; }
};

inline void PrepareSymbolWords(const ComponentInfo& component, SymbolWords* words) {
    for (uint32_t size = 0; size < 16; ++size) {
        words->dc[size] = SymbolWord(component.dcTable, size);
    }
    for (uint32_t symbol = 0; symbol < 256; ++symbol) {
        words->ac[symbol] = SymbolWord(component.acTable, symbol);
    }
}

// The same words made from the tables symbol by symbol, for the block
// coder, which codes a few blocks at a time.
struct TableWords {
    const HuffmanTable* dcTable;
    const HuffmanTable* acTable;
    uint32_t Dc(uint32_t size) const { return SymbolWord(dcTable, size); }
    uint32_t Ac(uint32_t symbol) const { return SymbolWord(acTable, symbol); }
};

// Appends a symbol's code with the value's extra bits below it.
template <bool Store>
QUARNEL_VECTOR_INLINE void PutSymbol(WordBitWriter<Store>& writer, uint32_t word, uint32_t extra) {
    writer.Put((word >> 5) | extra, word & 31);
}

// The DC code of a difference from the predictor.
template <bool Store, typename Words>
QUARNEL_VECTOR_INLINE void PutDc(WordBitWriter<Store>& writer, const Words& words,
                                 int32_t difference) {
    const SizedValue value = Categorize(difference);
    PutSymbol(writer, words.Dc(value.size), value.extra);
}

// The AC run/size codes, ZRL for runs above 15 and EOB when the block ends
// in zeros, of a block kept in `Layout`.
template <CoefficientLayout Layout, bool Store, typename Words>
QUARNEL_VECTOR_INLINE void PutAc(WordBitWriter<Store>& writer, const Words& words,
                                 const int16_t* coefficients, uint64_t zigzagMask) {
    uint64_t remaining = zigzagMask & ~uint64_t{1};
    uint32_t previous = 0;
    while (remaining != 0) {
        const uint32_t position = static_cast<uint32_t>(std::countr_zero(remaining));
        remaining &= remaining - 1;
        uint32_t run = position - previous - 1;
        previous = position;
        for (; run > 15; run -= 16) {
            PutSymbol(writer, words.Ac(kZeroRunLength), 0);
        }
        const int32_t coefficient = coefficients[CoefficientEntry<Layout>(position)];
        const SizedValue value = Categorize(coefficient);
        PutSymbol(writer, words.Ac(run * 16 + value.size), value.extra);
    }
    // Trailing zeros, never coded with ZRL, are covered by EOB.
    if (previous != 63) {
        PutSymbol(writer, words.Ac(kEndOfBlock), 0);
    }
}

// DC prediction, the DC code and the AC run/size codes of one block.
template <CoefficientLayout Layout, bool Store>
QUARNEL_VECTOR_INLINE void EncodeBlockWords(WordBitWriter<Store>& writer, ComponentInfo* component,
                                            const SymbolWords& words, const int16_t* coefficients,
                                            uint64_t zigzagMask) {
    const int32_t dc = coefficients[0];
    const int32_t difference = dc - component->dcPredictor;
    component->dcPredictor = static_cast<int16_t>(dc);
    PutDc(writer, words, difference);
    PutAc<Layout>(writer, words, coefficients, zigzagMask);
}

}  // namespace word_block_coder
