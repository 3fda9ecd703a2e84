// The bit packer of the entropy-coded data, the library's only one: whole
// codes go into a 64-bit word, and a full word goes out as eight bytes at
// once unless it holds a 0xFF byte, which needs a stuffed 0x00 after it
// (T.81 F.1.2.3) and takes the byte loop. The counting form stores nothing
// and counts the same bytes.
//
// Included by every MCU loop and by the block coder inside their anonymous
// namespace (and, for a vector level, its target), after <bit>, <cstring>
// and stream/byte_stream.h, so that each instruction set gets its own copy.

namespace word_bits {

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

// The high bit of each byte of `word` that is 0xFF, exactly (no borrow between bytes).
inline uint64_t FfBytes(uint64_t word) {
    const uint64_t inverted = ~word;
    return ~(((inverted & kLowBits) + kLowBits) | inverted | kLowBits);
}

}  // namespace word_bits

// The bits of a partial byte: `count` (0..7) bits of `bits`, from bit 7 down.
struct PartialByte {
    uint32_t bits;
    uint32_t count;
};

// Store = true writes through `out`, which the caller keeps at least 16 bytes
// short of the buffer's end per word it may emit; Store = false only counts.
template <bool Store>
class WordBitWriter {
public:
    // Takes over the sink's partial byte (bitBuffer from bit 7 down, bitCount
    // bits) and writes at the sink's position.
    explicit WordBitWriter(const ByteStream* sink)
        : WordBitWriter({sink->bitBuffer, sink->bitCount},
                        Store ? sink->data + sink->position : nullptr) {}

    // Starts from `partial` and writes at `out` (a collector of the caller's).
    WordBitWriter(PartialByte partial, uint8_t* out) : out_(out) {
        const uint32_t pending = partial.count;
        buffer_ = pending == 0 ? 0 : (partial.bits & 0xFFu) >> (8 - pending);
        free_ = 64 - pending;
    }

    // Appends the low `length` bits of `bits` (length 1..32; `bits` has no
    // bits above them), most significant first.
    QUARNEL_VECTOR_INLINE void Put(uint32_t bits, uint32_t length) {
        if (length < free_) {
            buffer_ = (buffer_ << length) | bits;
            free_ -= length;
            return;
        }
        // The word fills up: its last free_ bits are the top of `bits`. The
        // rest starts the next word; bits above them in buffer_ are shifted
        // out before that word is complete.
        const uint32_t overflow = length - free_;
        EmitWord((buffer_ << free_) | (uint64_t{bits} >> overflow));
        buffer_ = bits;
        free_ = 64 - overflow;
    }

    // Bytes stored or counted so far (complete words only).
    uint64_t Count() const { return count_; }
    // Counting: true once the bytes counted in complete words already take the
    // sink past the counting stream's capacity, so the pass must fail.
    bool CountPassesCapacity(const ByteStream* sink) const {
        return count_ > sink->capacity - sink->position;
    }
    uint8_t* Out() const { return out_; }

    // Emits the whole bytes still in the word and returns the 0..7 bits left:
    // afterwards Out() (storing) or Count() (counting) takes in every byte.
    PartialByte EmitWholeBytes() {
        uint32_t pending = 64 - free_;
        while (pending >= 8) {
            pending -= 8;
            EmitByte(static_cast<uint8_t>(buffer_ >> pending));
        }
        const uint32_t partial = static_cast<uint32_t>(buffer_ & ((uint64_t{1} << pending) - 1));
        buffer_ = partial;
        free_ = 64 - pending;
        return {(partial << (8 - pending)) & 0xFFu, pending};
    }

    // Ends a restart interval (T.81 E.1.4): the partial byte filled with 1-bits (a 0x00
    // stuffed after it if it comes out 0xFF), then the marker 0xFF `marker`, unstuffed.
    void EndInterval(uint8_t marker) {
        const uint32_t partial = (64 - free_) % 8;
        if (partial != 0) {
            Put((1u << (8 - partial)) - 1, 8 - partial);
        }
        EmitWholeBytes();
        if constexpr (Store) {
            *out_++ = 0xFF;
            *out_++ = marker;
        } else {
            count_ += 2;
        }
    }

    // Hands the state back to the sink: the whole bytes still in the word are
    // stored (or counted) and position advanced past them; the remaining 0..7
    // bits become the sink's partial byte. Returns 0 when the count passes the
    // counting stream's capacity (position and size stop there and the
    // status gets kStatusBufferEnd, as in the block coder); a store cannot fail.
    int SyncToSink(ByteStream* sink) {
        const PartialByte partial = EmitWholeBytes();
        if constexpr (Store) {
            sink->position = static_cast<uint64_t>(out_ - sink->data);
        } else {
            const uint64_t counted = count_;
            count_ = 0;
            if (!AdvanceCountingStream(sink, counted)) {
                return 0;
            }
        }
        sink->bitBuffer = partial.bits;
        sink->bitCount = partial.count;
        return 1;
    }

private:
    QUARNEL_VECTOR_INLINE void EmitWord(uint64_t word) {
        const uint64_t ffBytes = word_bits::FfBytes(word);
        if constexpr (Store) {
            if (ffBytes == 0) {
                // Most significant byte first.
                const uint64_t stored =
                    std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
                std::memcpy(out_, &stored, 8);
                out_ += 8;
                return;
            }
            for (int shift = 56; shift >= 0; shift -= 8) {
                EmitByte(static_cast<uint8_t>(word >> shift));
            }
        } else {
            count_ += 8 + static_cast<uint64_t>(std::popcount(ffBytes));
        }
    }

    void EmitByte(uint8_t byte) {
        if constexpr (Store) {
            *out_++ = byte;
            if (byte == 0xFF) {
                *out_++ = 0x00;
            }
        } else {
            count_ += byte == 0xFF ? 2 : 1;
        }
    }

    uint64_t buffer_ = 0;  // the low 64 - free_ bits are pending, oldest highest
    uint32_t free_ = 64;   // 1..64 between calls
    uint8_t* out_ = nullptr;
    uint64_t count_ = 0;
};
