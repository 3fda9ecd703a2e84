/*
 * Fills a ByteStream's function pointers with operations that read, seek and write single bits and
 * 32-bit words, either over a memory buffer or over a stream that merely counts. The init
 * functions run the library's own initialiser first and then overwrite pointers, so callers work
 * through the stream's fields. Bit state lives in bitBuffer and bitCount with two meanings: while
 * reading, bitCount is the number of bits not yet handed out; while writing, it is the number
 * already placed. The counting writers mirror the memory writers, so a counted length can be
 * compared with a stored one.
 */
#include "stream/test_streams.h"

#include "stream/stream_bytes.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

using stream_bytes::CountPendingBits;
using stream_bytes::Fits;
using stream_bytes::Overflow;
using stream_bytes::StoreByte;
using stream_bytes::StorePendingBits;

namespace {

// ---- Memory stream -------------------------------------------------------

void DropPendingReadBits(ByteStream* stream) {
    // The position is already past the byte whose bits were being handed out, so clearing the
    // count is enough to go on at the next whole byte.
    stream->bitCount = 0;
}

// Where a seek's offset counts from; false for an unknown origin.
bool SeekBase(const ByteStream* stream, int origin, int64_t* base) {
    // The base is 64 bits wide so that adding a signed 32-bit offset to a large 32-bit position
    // cannot wrap before the caller checks the range.
    switch (origin) {
        case kSeekFromStart:
            *base = 0;
            return true;
        case kSeekFromPosition:
            *base = static_cast<int64_t>(stream->position);
            return true;
        case kSeekFromSize:
            *base = static_cast<int64_t>(stream->size);
            return true;
        default:
            return false;
    }
}

uint32_t Tell(ByteStream* stream) {
    return stream->position;
}

int MemorySeek(ByteStream* stream, int32_t offset, int origin) {
    int64_t base = 0;
    if (!SeekBase(stream, origin, &base)) {
        return 0;
    }
    // Only positions holding a byte can be reached; position == size cannot.
    const int64_t target = base + offset;
    // With size 10, offset -1 from the size lands on 9 and succeeds, while offset 0 gives 10 and
    // fails.
    if (target < 0 || target >= static_cast<int64_t>(stream->size)) {
        return Overflow(stream);
    }
    stream->position = static_cast<uint32_t>(target);
    return 1;
}

int MemoryReadBit(ByteStream* stream, uint16_t* bit) {
    if (stream->bitCount > 0) {
        --stream->bitCount;
        *bit = static_cast<uint16_t>((stream->bitBuffer >> stream->bitCount) & 1u);
        return 1;
    }
    if (!Fits(stream, 1)) {
        return Overflow(stream);
    }
    stream->bitBuffer = stream->data[stream->position++];
    // The top bit is returned at once, so seven remain. For 0xA0 this call gives 1, and the next
    // two shift by 6 and 5 and give 0 and 1.
    stream->bitCount = 7;
    *bit = static_cast<uint16_t>((stream->bitBuffer >> 7) & 1u);
    if (stream->bitBuffer == 0xFF) {
        // A 0xFF in entropy-coded data is always followed by a stuffed 0x00
        // (T.81 F.1.2.3); anything else is a marker, which ends the bits.
        if (!Fits(stream, 1)) {
            return Overflow(stream);
        }
        // The stuffed byte is consumed together with its 0xFF, so later calls can hand out the
        // other seven bits without looking at the position.
        if (stream->data[stream->position++] != 0x00) {
            return Overflow(stream);
        }
    }
    return 1;
}

int MemoryReadByte(ByteStream* stream, uint8_t* value) {
    DropPendingReadBits(stream);
    if (!Fits(stream, 1)) {
        return Overflow(stream);
    }
    *value = stream->data[stream->position++];
    return 1;
}

// The byte order is a template parameter so that each order becomes a plain function that fits the
// stream's read16 pointer. Bytes 0x12 0x34 read as 0x3412 in little-endian order and as 0x1234 in
// big-endian order.
template <bool LittleEndian>
int MemoryRead16(ByteStream* stream, uint16_t* value) {
    DropPendingReadBits(stream);
    if (!Fits(stream, 2)) {
        return Overflow(stream);
    }
    const uint8_t* bytes = stream->data + stream->position;
    stream->position += 2;
    *value = LittleEndian ? static_cast<uint16_t>(bytes[0] | (bytes[1] << 8))
                          : static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return 1;
}

template <bool LittleEndian>
int MemoryRead32(ByteStream* stream, uint32_t* value) {
    DropPendingReadBits(stream);
    if (!Fits(stream, 4)) {
        return Overflow(stream);
    }
    const uint8_t* bytes = stream->data + stream->position;
    stream->position += 4;
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        // The most significant byte is taken first in both orders, which for little-endian data
        // means indexes 3, 2, 1, 0: bytes 78 56 34 12 give 0x12345678.
        const uint32_t byte = bytes[LittleEndian ? 3 - i : i];
        result = (result << 8) | byte;
    }
    *value = result;
    return 1;
}

// Places one bit; a completed byte is stored, followed by a stuffed 0x00 when
// it is 0xFF. If a byte does not fit, the partial byte is dropped.
int MemoryWriteBit(ByteStream* stream, uint32_t bit) {
    // Bits fill the byte from the top down: after 1, 0, 1 the buffer holds 0xA0 and bitCount is 3.
    stream->bitBuffer |= (bit & 1u) << (7 - stream->bitCount);
    if (++stream->bitCount < 8) {
        return 1;
    }
    const uint8_t byte = static_cast<uint8_t>(stream->bitBuffer);
    stream->bitBuffer = 0;
    stream->bitCount = 0;
    if (!StoreByte(stream, byte)) {
        return 0;
    }
    if (byte == 0xFF) {
        return StoreByte(stream, 0x00);
    }
    return 1;
}

// The bits of value from bit count-1 down to bit 0; positions above bit 15 are 0.
uint32_t BitOf(uint16_t value, int bit) {
    // A count may be as large as 255, and shifting a 32-bit value by 32 or more is undefined, so
    // the high positions are answered without a shift.
    return bit < 16 ? (uint32_t{value} >> bit) & 1u : 0u;
}

int MemoryWriteBits(ByteStream* stream, uint8_t count, uint16_t value) {
    // The highest bit goes first: count 3 and value 5 write 1, 0, 1. A count of 0 writes nothing
    // and succeeds.
    for (int bit = count - 1; bit >= 0; --bit) {
        if (!MemoryWriteBit(stream, BitOf(value, bit))) {
            return 0;
        }
    }
    return 1;
}

int MemoryWrite32BigEndian(ByteStream* stream, uint32_t value) {
    // Pending bits are dealt with before the word's first byte, and the first failure stops the
    // chain. No 0x00 is stuffed after a 0xFF here, unlike in MemoryWriteBit.
    return StorePendingBits(stream) && StoreByte(stream, static_cast<uint8_t>(value >> 24)) &&
           StoreByte(stream, static_cast<uint8_t>(value >> 16)) &&
           StoreByte(stream, static_cast<uint8_t>(value >> 8)) &&
           StoreByte(stream, static_cast<uint8_t>(value));
}

int MemoryWrite32LittleEndian(ByteStream* stream, uint32_t value) {
    return StorePendingBits(stream) && StoreByte(stream, static_cast<uint8_t>(value)) &&
           StoreByte(stream, static_cast<uint8_t>(value >> 8)) &&
           StoreByte(stream, static_cast<uint8_t>(value >> 16)) &&
           StoreByte(stream, static_cast<uint8_t>(value >> 24));
}

void MemorySetReadOrder(ByteStream* stream, int order) {
    // Any order other than kLittleEndian selects big-endian.
    if (order == kLittleEndian) {
        stream->read16 = MemoryRead16<true>;
        stream->read32 = MemoryRead32<true>;
    } else {
        stream->read16 = MemoryRead16<false>;
        stream->read32 = MemoryRead32<false>;
    }
}

// The library's write order (write16), and write32 alike.
void MemorySetWriteOrder(ByteStream* stream, int order) {
    // The stream's own setWriteOrder now points to this function, so calling it would recurse. A
    // scratch stream set up by the library supplies the original setter, which is then applied to
    // the real stream.
    ByteStream library;
    InitMemoryStream(&library, nullptr, 0, nullptr);
    library.setWriteOrder(stream, order);
    stream->write32 = order == kLittleEndian ? MemoryWrite32LittleEndian : MemoryWrite32BigEndian;
}

// ---- Counting stream -----------------------------------------------------

int CountingSeek(ByteStream* stream, int32_t offset, int origin) {
    int64_t base = 0;
    if (!SeekBase(stream, origin, &base)) {
        return 0;
    }
    const int64_t target = base + offset;
    // A target equal to the capacity is accepted here, whereas MemorySeek refuses a target equal
    // to the size.
    if (target < 0 || target > static_cast<int64_t>(kCountingCapacity)) {
        return 0;
    }
    stream->position = static_cast<uint32_t>(target);
    return 1;
}

void CountingSetOrder(ByteStream*, int) {}

// No bytes are kept, so the four reads fail and leave the caller's output untouched.
int CountingReadBit(ByteStream*, uint16_t*) {
    return 0;
}
int CountingReadByte(ByteStream*, uint8_t*) {
    return 0;
}
int CountingRead16(ByteStream*, uint16_t*) {
    return 0;
}
int CountingRead32(ByteStream*, uint32_t*) {
    return 0;
}

int CountingWriteBit(ByteStream* stream, uint32_t bit) {
    stream->bitBuffer |= (bit & 1u) << (7 - stream->bitCount);
    if (++stream->bitCount < 8) {
        return 1;
    }
    // The bit values are gathered just to recognise a completed 0xFF, which takes two bytes with
    // its stuffed 0x00. This rule must stay in step with MemoryWriteBit, or the count would differ
    // from the stored length.
    const bool stuffed = (stream->bitBuffer & 0xFFu) == 0xFF;
    stream->bitBuffer = 0;
    stream->bitCount = 0;
    return AdvanceCountingStream(stream, stuffed ? 2 : 1);
}

int CountingWriteBits(ByteStream* stream, uint8_t count, uint16_t value) {
    for (int bit = count - 1; bit >= 0; --bit) {
        if (!CountingWriteBit(stream, BitOf(value, bit))) {
            return 0;
        }
    }
    return 1;
}

// The value does not matter, because a word is stored without stuffing and so adds four bytes
// whatever it holds.
int CountingWrite32(ByteStream* stream, uint32_t) {
    return CountPendingBits(stream) && AdvanceCountingStream(stream, 4);
}

}  // namespace

void InitMemoryStreamForTests(ByteStream* stream, uint8_t* data, uint32_t size, uint16_t* status) {
    // This must come first, since the assignments below replace pointers in the stream it sets up.
    // write16 is not assigned here and stays as the library left it until setWriteOrder is called.
    InitMemoryStream(stream, data, size, status);
    stream->setReadOrder = MemorySetReadOrder;
    stream->setWriteOrder = MemorySetWriteOrder;
    stream->tell = Tell;
    stream->seek = MemorySeek;
    stream->readBit = MemoryReadBit;
    stream->readByte = MemoryReadByte;
    stream->read16 = MemoryRead16<true>;
    stream->read32 = MemoryRead32<true>;
    stream->writeBit = MemoryWriteBit;
    stream->write32 = MemoryWrite32LittleEndian;
    stream->writeBits = MemoryWriteBits;
}

void InitCountingStreamForTests(ByteStream* stream, uint16_t* status) {
    InitCountingStream(stream, status);
    stream->setReadOrder = CountingSetOrder;
    stream->tell = Tell;
    stream->seek = CountingSeek;
    stream->readBit = CountingReadBit;
    stream->readByte = CountingReadByte;
    stream->read16 = CountingRead16;
    stream->read32 = CountingRead32;
    stream->writeBit = CountingWriteBit;
    stream->write32 = CountingWrite32;
    stream->writeBits = CountingWriteBits;
}
