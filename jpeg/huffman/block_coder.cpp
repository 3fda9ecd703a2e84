#include "huffman/block_coder.h"

#include <array>
#include <bit>
#include <cstring>

#include "context/block_layout.h"
#include "context/encode_status.h"
#include "context/stage_inline.h"
#include "stream/byte_stream.h"

namespace quarnel {

namespace {

// clang-format off
#include "huffman/word_bit_writer_impl.h"
#include "huffman/word_block_coder_impl.h"
// clang-format on

// Byte collectors hold the worst case of one call with every completed byte
// stuffed: 7 carried bits plus one code (16 bits) and one extra-bit field per
// coefficient, and a word of slack for the bit writer's 8-byte stores. For
// 8-bit samples DC needs 8 bytes and AC 410; the collectors leave room for
// fields of up to 16 bits so no coefficient can overrun them.
constexpr uint32_t kWordSlack = 16;
constexpr uint32_t kDcCollectorSize = 2 * ((7 + 16 + 16 + 7) / 8) + kWordSlack;
constexpr uint32_t kAcCollectorSize = 2 * ((7 + 63 * (16 + 16) + 7) / 8) + kWordSlack;

// Codes one call's symbols (code(writer)) into a collector and commits them
// in one step: one capacity test and one copy, or one count. Store = false
// (counting) only counts the bytes.
template <bool Store, uint32_t CollectorSize, typename Code>
int CodeAndCommit(ByteStream* sink, Code code) {
    uint8_t collector[Store ? CollectorSize : 1];
    WordBitWriter<Store> writer({sink->bitBuffer, sink->bitCount}, Store ? collector : nullptr);
    code(writer);
    const PartialByte partial = writer.EmitWholeBytes();
    if constexpr (Store) {
        const uint64_t count = static_cast<uint64_t>(writer.Out() - collector);
        if (count > 0) {
            const uint64_t start = sink->position;
            sink->position = start + count;
            if (start > sink->size || count > sink->size - start) {
                return 0;
            }
            std::memcpy(sink->data + start, collector, count);
        }
    } else {
        // A count past the counting stream's capacity fails as the
        // stream's own operations do, with the status bit.
        if (!AdvanceCountingStream(sink, writer.Count())) {
            return 0;
        }
    }
    sink->bitBuffer = partial.bits;
    sink->bitCount = partial.count;
    return 1;
}

// Entry 16 * (2 * row + half) + nibble: the zigzag positions (as bits of a
// 64-bit mask) of the coefficients of natural row `row`, columns
// 4 * half .. 4 * half + 3, whose bits are set in nibble. Derived from
// ZigzagOrder.
constexpr std::array<uint64_t, 256> MakeZigzagBitsOfRows() {
    std::array<uint64_t, 256> table = {};
    for (int position = 0; position < 64; ++position) {
        const int natural = ZigzagOrder[position];
        const int row = natural / 8;
        const int half = natural % 8 / 4;
        const int bit = natural % 4;
        for (int nibble = 0; nibble < 16; ++nibble) {
            if (nibble & (1 << bit)) {
                table[16 * (2 * row + half) + nibble] |= uint64_t{1} << position;
            }
        }
    }
    return table;
}

constexpr std::array<uint64_t, 256> kZigzagBitsOfRows = MakeZigzagBitsOfRows();

// Multiplying eight flag bytes (each 0 or 1) by this moves the flag of the
// byte at memory offset c to bit 56 + c. The products are distinct powers of
// two, so nothing carries, and those that do not land in the top byte fall
// out of it. The factor depends on where offset c lies in a word:
// bits 8c..8c+7 (little-endian) or 56-8c..63-8c (big-endian).
static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);
constexpr uint64_t kGatherFlags =
    std::endian::native == std::endian::little ? 0x0102040810204080ull : 0x8040201008040201ull;

}  // namespace

// Bit k set when the coefficient at zigzag position k is nonzero. The
// nonzero flags of a row are compared side by side and gathered into one byte
// by a multiplication, whose nibbles index the table above.
uint64_t ZigzagNonzeroMask(const int16_t* coefficients) {
    uint8_t flags[64];
    for (int i = 0; i < 64; ++i) {
        flags[i] = coefficients[i] != 0;
    }
    uint64_t mask = 0;
    for (int row = 0; row < 8; ++row) {
        uint64_t rowFlags = 0;
        std::memcpy(&rowFlags, flags + 8 * row, 8);
        const uint32_t columns = static_cast<uint32_t>((rowFlags * kGatherFlags) >> 56);
        mask |= kZigzagBitsOfRows[16 * (2 * row) + (columns & 0xF)] |
                kZigzagBitsOfRows[16 * (2 * row + 1) + (columns >> 4)];
    }
    return mask;
}

namespace {

template <bool Store>
int EncodeDcPass(EncoderContext* context, const HuffmanTable* table, int32_t difference) {
    return CodeAndCommit<Store, kDcCollectorSize>(context->sink, [&](WordBitWriter<Store>& writer) {
        word_block_coder::PutDc(writer, word_block_coder::TableWords{table, nullptr}, difference);
    });
}

template <bool Store>
int EncodeAcPass(EncoderContext* context, const HuffmanTable* table, const int16_t* coefficients) {
    const uint64_t mask = ZigzagNonzeroMask(coefficients);
    return CodeAndCommit<Store, kAcCollectorSize>(context->sink, [&](WordBitWriter<Store>& writer) {
        word_block_coder::PutAc<CoefficientLayout::kNatural>(
            writer, word_block_coder::TableWords{nullptr, table}, coefficients, mask);
    });
}

}  // namespace

int EncodeDc(EncoderContext* context, const HuffmanTable* table, int32_t difference) {
    return (context->outputMode & 1) ? EncodeDcPass<true>(context, table, difference)
                                     : EncodeDcPass<false>(context, table, difference);
}

int EncodeAc(EncoderContext* context, const HuffmanTable* table, const int16_t* coefficients) {
    return (context->outputMode & 1) ? EncodeAcPass<true>(context, table, coefficients)
                                     : EncodeAcPass<false>(context, table, coefficients);
}

int EncodeBlock(EncoderContext* context, ComponentInfo* component, const int16_t* coefficients) {
    const int32_t difference = int32_t{coefficients[0]} - component->dcPredictor;
    component->dcPredictor = coefficients[0];
    if (!EncodeDc(context, component->dcTable, difference)) {
        return 0;
    }
    return EncodeAc(context, component->acTable, coefficients);
}

}  // namespace quarnel
