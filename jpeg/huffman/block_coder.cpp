#include "huffman/block_coder.h"

#include <array>
#include <bit>
#include <cstring>

#include "context/block_layout.h"
#include "context/encode_status.h"
#include "stream/byte_stream.h"

namespace quarnel {

namespace {

// Byte collectors hold the worst case of one call with every completed byte
// stuffed: 7 carried bits plus one code (16 bits) and one extra-bit field per
// coefficient. For 8-bit samples DC needs 8 bytes and AC 410; the collectors
// leave room for fields of up to 16 bits so no coefficient can overrun them.
constexpr uint32_t kDcCollectorSize = 2 * ((7 + 16 + 16 + 7) / 8);
constexpr uint32_t kAcCollectorSize = 2 * ((7 + 63 * (16 + 16) + 7) / 8);

constexpr uint8_t kEndOfBlock = 0x00;
constexpr uint8_t kZeroRunLength = 0xF0;

// Packs bits into a local accumulator and emits whole bytes, stuffing a 0x00
// after each 0xFF. Store = false (counting pass) only counts the bytes. The
// accumulator holds up to 63 bits; bytes leave it four at a time, and a group
// of four without 0xFF is stored without testing each byte.
template <bool Store>
class BitPacker {
public:
    BitPacker(const ByteStream* sink, uint8_t* collector)
        : pending_(sink->bitCount), collector_(collector) {
        // The partial byte's unused low bits are 0, so only its top bits matter.
        accumulator_ = (sink->bitBuffer & 0xFFu) >> (8 - pending_);
    }

    // Appends the low `length` bits of bits, most significant first (length <= 32).
    void Put(uint32_t bits, uint32_t length) {
        if (pending_ >= 32) {
            EmitFourBytes();
        }
        // pending_ + length <= 63: no pending bit is shifted out.
        accumulator_ = (accumulator_ << length) | bits;
        pending_ += length;
    }

    // One capacity test and one copy for the whole call.
    int Commit(ByteStream* sink) {
        while (pending_ >= 8) {
            pending_ -= 8;
            EmitByte(static_cast<uint8_t>(accumulator_ >> pending_));
        }
        if constexpr (Store) {
            if (count_ > 0) {
                const uint64_t start = sink->position;
                sink->position = start + count_;
                if (start > sink->size || count_ > sink->size - start) {
                    return 0;
                }
                std::memcpy(sink->data + start, collector_, count_);
            }
        } else {
            // A count past the counting stream's capacity fails as the
            // stream's own operations do, with the status bit.
            if (!AdvanceCountingStream(sink, count_)) {
                return 0;
            }
        }
        sink->bitBuffer = static_cast<uint32_t>((accumulator_ << (8 - pending_)) & 0xFFu);
        sink->bitCount = pending_;
        return 1;
    }

private:
    void EmitByte(uint8_t byte) {
        if constexpr (Store) {
            collector_[count_++] = byte;
            if (byte == 0xFF) {
                collector_[count_++] = 0x00;
            }
        } else {
            count_ += byte == 0xFF ? 2 : 1;
        }
    }

    // The oldest 32 pending bits, as four bytes.
    void EmitFourBytes() {
        pending_ -= 32;
        const uint32_t word = static_cast<uint32_t>(accumulator_ >> pending_);
        // A byte of word is 0xFF exactly when that byte of ~word is 0.
        const uint32_t inverse = ~word;
        if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) == 0) {
            if constexpr (Store) {
                collector_[count_] = static_cast<uint8_t>(word >> 24);
                collector_[count_ + 1] = static_cast<uint8_t>(word >> 16);
                collector_[count_ + 2] = static_cast<uint8_t>(word >> 8);
                collector_[count_ + 3] = static_cast<uint8_t>(word);
            }
            count_ += 4;
            return;
        }
        EmitByte(static_cast<uint8_t>(word >> 24));
        EmitByte(static_cast<uint8_t>(word >> 16));
        EmitByte(static_cast<uint8_t>(word >> 8));
        EmitByte(static_cast<uint8_t>(word));
    }

    uint64_t accumulator_;  // the low pending_ bits (at most 63) are not yet emitted
    uint32_t pending_;
    uint8_t* collector_;
    uint32_t count_ = 0;
};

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

// Number of significant bits of |value|: the T.81 size category.
inline uint32_t SizeCategory(int32_t value) {
    return static_cast<uint32_t>(std::bit_width(static_cast<uint32_t>(value < 0 ? -value : value)));
}

// The low `size` bits of value, or of value - 1 for a negative value (the
// one's complement of its magnitude).
inline uint32_t ExtraBits(int32_t value, uint32_t size) {
    const uint32_t bits = static_cast<uint32_t>(value < 0 ? value - 1 : value);
    return bits & ((uint32_t{1} << size) - 1);
}

template <bool Store>
int EncodeDcPass(EncoderContext* context, const HuffmanTable* table, int32_t difference) {
    uint8_t collector[kDcCollectorSize];
    BitPacker<Store> packer(context->sink, collector);
    const uint32_t size = SizeCategory(difference);
    packer.Put((uint32_t{table->code[size]} << size) | ExtraBits(difference, size),
               table->codeLength[size] + size);
    return packer.Commit(context->sink);
}

template <bool Store>
int EncodeAcPass(EncoderContext* context, const HuffmanTable* table, const int16_t* coefficients) {
    uint8_t collector[kAcCollectorSize];
    BitPacker<Store> packer(context->sink, collector);
    // Only the nonzero coefficients are visited, in zigzag order; the run
    // before each is the distance from the previous one.
    uint64_t nonzero = ZigzagNonzeroMask(coefficients) & ~uint64_t{1};
    int previous = 0;
    while (nonzero != 0) {
        const int k = std::countr_zero(nonzero);
        nonzero &= nonzero - 1;
        uint32_t run = static_cast<uint32_t>(k - previous - 1);
        previous = k;
        for (; run > 15; run -= 16) {
            packer.Put(table->code[kZeroRunLength], table->codeLength[kZeroRunLength]);
        }
        const int32_t value = coefficients[ZigzagOrder[k]];
        const uint32_t size = SizeCategory(value);
        const uint32_t symbol = run * 16 + size;
        packer.Put((uint32_t{table->code[symbol]} << size) | ExtraBits(value, size),
                   table->codeLength[symbol] + size);
    }
    // When the last zigzag coefficient is 0, EOB covers the trailing zeros,
    // which are never coded with ZRL.
    if (previous != 63) {
        packer.Put(table->code[kEndOfBlock], table->codeLength[kEndOfBlock]);
    }
    return packer.Commit(context->sink);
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
