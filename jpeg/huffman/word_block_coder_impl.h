// Huffman coding of one quantized block into a WordBitWriter (ITU T.81
// F.1.2.1 and F.1.2.2), shared by the vector MCU loops. It walks only the
// nonzero coefficients, through the block's 64-bit zigzag mask (bit k set when
// zigzag position k is nonzero).
//
// Included by the vector MCU loops inside their anonymous namespace and
// target, after word_bit_writer_impl.h and headers/zigzag_order.h.

namespace word_block_coder {

inline constexpr uint8_t kEndOfBlock = 0x00;
inline constexpr uint8_t kZeroRunLength = 0xF0;

// Where a block's coefficients stand: natural (row-major) order, reached
// through ZigzagOrder, or already permuted into zigzag order.
enum class CoefficientOrder { kNatural, kZigzag };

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

// DC prediction, the DC code and the AC run/size codes of one block.
template <CoefficientOrder Order, bool Store>
QUARNEL_VECTOR_INLINE void EncodeBlockWords(WordBitWriter<Store>& writer,
                                                            ComponentInfo* component,
                                                            const int16_t* coefficients,
                                                            uint64_t zigzagMask) {
    const int32_t dc = coefficients[0];
    const SizedValue difference = Categorize(dc - component->dcPredictor);
    component->dcPredictor = static_cast<int16_t>(dc);
    const HuffmanTable* dcTable = component->dcTable;
    writer.Put((uint32_t{dcTable->code[difference.size]} << difference.size) | difference.extra,
               dcTable->codeLength[difference.size] + difference.size);

    const HuffmanTable* acTable = component->acTable;
    uint64_t remaining = zigzagMask & ~uint64_t{1};
    uint32_t previous = 0;
    while (remaining != 0) {
        const uint32_t position = static_cast<uint32_t>(std::countr_zero(remaining));
        remaining &= remaining - 1;
        uint32_t run = position - previous - 1;
        previous = position;
        for (; run > 15; run -= 16) {
            writer.Put(acTable->code[kZeroRunLength], acTable->codeLength[kZeroRunLength]);
        }
        const int32_t coefficient = Order == CoefficientOrder::kZigzag
                                        ? coefficients[position]
                                        : coefficients[ZigzagOrder[position]];
        const SizedValue value = Categorize(coefficient);
        const uint32_t symbol = run * 16 + value.size;
        writer.Put((uint32_t{acTable->code[symbol]} << value.size) | value.extra,
                   acTable->codeLength[symbol] + value.size);
    }
    // Trailing zeros, never coded with ZRL, are covered by EOB.
    if (previous != 63) {
        writer.Put(acTable->code[kEndOfBlock], acTable->codeLength[kEndOfBlock]);
    }
}

}  // namespace word_block_coder
