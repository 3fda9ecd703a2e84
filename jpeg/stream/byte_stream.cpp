#include "stream/byte_stream.h"

#include <cstdint>

#include "context/encode_status.h"

namespace {

// Both kinds report running out of room in the same way.
int Overflow(ByteStream* stream) {
    *stream->status |= kStatusBufferEnd;
    return 0;
}

// ---- Memory stream -------------------------------------------------------
// An access of count bytes at position fits when position + count <= size.
// The sum is taken in 64 bits so that a buffer reaching the top of the 32-bit
// range cannot make it wrap and pass.

bool Fits(const ByteStream* stream, uint32_t count) {
    return uint64_t{stream->position} + count <= stream->size;
}

int StoreByte(ByteStream* stream, uint8_t value) {
    if (!Fits(stream, 1)) {
        return Overflow(stream);
    }
    stream->data[stream->position++] = value;
    return 1;
}

// Whole-byte writes first store a pending partial byte unchanged: no 1-bit
// fill, no stuffing. The encoder flushes before whole bytes follow bits, so
// this never carries scan data.
int StorePendingBits(ByteStream* stream) {
    if (stream->bitCount == 0) {
        return 1;
    }
    if (!StoreByte(stream, static_cast<uint8_t>(stream->bitBuffer))) {
        return 0;
    }
    stream->bitCount = 0;
    return 1;
}

void DropPendingReadBits(ByteStream* stream) {
    stream->bitCount = 0;
}

// Where a seek's offset counts from; false for an unknown origin.
bool SeekBase(const ByteStream* stream, int origin, int64_t* base) {
    switch (origin) {
        case kSeekFromStart:
            *base = 0;
            return true;
        case kSeekFromPosition:
            *base = stream->position;
            return true;
        case kSeekFromSize:
            *base = stream->size;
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
    if (target < 0 || target >= int64_t{stream->size}) {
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
    stream->bitCount = 7;
    *bit = static_cast<uint16_t>((stream->bitBuffer >> 7) & 1u);
    if (stream->bitBuffer == 0xFF) {
        // A 0xFF in entropy-coded data is always followed by a stuffed 0x00
        // (T.81 F.1.2.3); anything else is a marker, which ends the bits.
        if (!Fits(stream, 1)) {
            return Overflow(stream);
        }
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
        const uint32_t byte = bytes[LittleEndian ? 3 - i : i];
        result = (result << 8) | byte;
    }
    *value = result;
    return 1;
}

// Places one bit; a completed byte is stored, followed by a stuffed 0x00 when
// it is 0xFF. If a byte does not fit, the partial byte is dropped.
int MemoryWriteBit(ByteStream* stream, uint32_t bit) {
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
    return bit < 16 ? (uint32_t{value} >> bit) & 1u : 0u;
}

int MemoryWriteBits(ByteStream* stream, uint8_t count, uint16_t value) {
    for (int bit = count - 1; bit >= 0; --bit) {
        if (!MemoryWriteBit(stream, BitOf(value, bit))) {
            return 0;
        }
    }
    return 1;
}

int MemoryFlushBits(ByteStream* stream) {
    if (stream->bitCount == 0) {
        return 1;
    }
    // T.81 fills the unused low bits of the final byte with 1-bits. bitBuffer
    // keeps its value; whoever packs bits next clears it.
    stream->bitBuffer |= 0xFFu >> stream->bitCount;
    const uint8_t byte = static_cast<uint8_t>(stream->bitBuffer);
    if (!StoreByte(stream, byte)) {
        return 0;
    }
    stream->bitCount = 0;
    if (byte == 0xFF) {
        return StoreByte(stream, 0x00);
    }
    return 1;
}

int MemoryWriteByte(ByteStream* stream, uint8_t value) {
    return StorePendingBits(stream) && StoreByte(stream, value);
}

int MemoryWrite16BigEndian(ByteStream* stream, uint16_t value) {
    return StorePendingBits(stream) && StoreByte(stream, static_cast<uint8_t>(value >> 8)) &&
           StoreByte(stream, static_cast<uint8_t>(value));
}

int MemoryWrite16LittleEndian(ByteStream* stream, uint16_t value) {
    return StorePendingBits(stream) && StoreByte(stream, static_cast<uint8_t>(value)) &&
           StoreByte(stream, static_cast<uint8_t>(value >> 8));
}

int MemoryWrite32BigEndian(ByteStream* stream, uint32_t value) {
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
    if (order == kLittleEndian) {
        stream->read16 = MemoryRead16<true>;
        stream->read32 = MemoryRead32<true>;
    } else {
        stream->read16 = MemoryRead16<false>;
        stream->read32 = MemoryRead32<false>;
    }
}

void MemorySetWriteOrder(ByteStream* stream, int order) {
    if (order == kLittleEndian) {
        stream->write16 = MemoryWrite16LittleEndian;
        stream->write32 = MemoryWrite32LittleEndian;
    } else {
        stream->write16 = MemoryWrite16BigEndian;
        stream->write32 = MemoryWrite32BigEndian;
    }
}

// ---- Counting stream -----------------------------------------------------
// Counts what a memory stream would store, with the capacity of a 32-bit
// length: like a memory stream over kCountingCapacity bytes, a count that
// does not fit counts the bytes that do, ORs kStatusBufferEnd into the status
// and fails, so a stream too long for dstSize is never reported as a length.

int CountBytes(ByteStream* stream, uint32_t count) {
    return AdvanceCountingStream(stream, count);
}

void CountingSetOrder(ByteStream*, int) {}

int CountingSeek(ByteStream* stream, int32_t offset, int origin) {
    int64_t base = 0;
    if (!SeekBase(stream, origin, &base)) {
        return 0;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > int64_t{kCountingCapacity}) {
        return 0;
    }
    stream->position = static_cast<uint32_t>(target);
    return 1;
}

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
    const bool stuffed = (stream->bitBuffer & 0xFFu) == 0xFF;
    stream->bitBuffer = 0;
    stream->bitCount = 0;
    return CountBytes(stream, stuffed ? 2 : 1);
}

int CountingWriteBits(ByteStream* stream, uint8_t count, uint16_t value) {
    for (int bit = count - 1; bit >= 0; --bit) {
        if (!CountingWriteBit(stream, BitOf(value, bit))) {
            return 0;
        }
    }
    return 1;
}

int CountingFlushBits(ByteStream* stream) {
    if (stream->bitCount == 0) {
        return 1;
    }
    stream->bitBuffer |= 0xFFu >> stream->bitCount;
    if (!CountBytes(stream, 1)) {
        return 0;
    }
    stream->bitCount = 0;
    if ((stream->bitBuffer & 0xFFu) == 0xFF) {
        return CountBytes(stream, 1);
    }
    return 1;
}

int CountPendingBits(ByteStream* stream) {
    if (stream->bitCount == 0) {
        return 1;
    }
    if (!CountBytes(stream, 1)) {
        return 0;
    }
    stream->bitCount = 0;
    return 1;
}

int CountingWriteByte(ByteStream* stream, uint8_t) {
    return CountPendingBits(stream) && CountBytes(stream, 1);
}

int CountingWrite16(ByteStream* stream, uint16_t) {
    return CountPendingBits(stream) && CountBytes(stream, 2);
}

int CountingWrite32(ByteStream* stream, uint32_t) {
    return CountPendingBits(stream) && CountBytes(stream, 4);
}

}  // namespace

int AdvanceCountingStream(ByteStream* stream, uint64_t count) {
    const uint64_t end = uint64_t{stream->position} + count;
    const bool fits = end <= kCountingCapacity;
    stream->position = fits ? static_cast<uint32_t>(end) : kCountingCapacity;
    if (stream->size < stream->position) {
        stream->size = stream->position;
    }
    if (!fits) {
        return Overflow(stream);
    }
    return 1;
}

void InitMemoryStream(ByteStream* stream, uint8_t* data, uint32_t size, uint16_t* status) {
    stream->setReadOrder = MemorySetReadOrder;
    stream->setWriteOrder = MemorySetWriteOrder;
    stream->tell = Tell;
    stream->seek = MemorySeek;
    stream->readBit = MemoryReadBit;
    stream->readByte = MemoryReadByte;
    stream->read16 = MemoryRead16<true>;
    stream->read32 = MemoryRead32<true>;
    stream->writeBit = MemoryWriteBit;
    stream->writeByte = MemoryWriteByte;
    stream->write16 = MemoryWrite16LittleEndian;
    stream->write32 = MemoryWrite32LittleEndian;
    stream->flushBits = MemoryFlushBits;
    stream->writeBits = MemoryWriteBits;
    stream->bitBuffer = 0;
    stream->bitCount = 0;
    stream->data = data;
    stream->size = size;
    stream->position = 0;
    stream->status = status;
}

void InitCountingStream(ByteStream* stream, uint16_t* status) {
    stream->setReadOrder = CountingSetOrder;
    stream->setWriteOrder = CountingSetOrder;
    stream->tell = Tell;
    stream->seek = CountingSeek;
    stream->readBit = CountingReadBit;
    stream->readByte = CountingReadByte;
    stream->read16 = CountingRead16;
    stream->read32 = CountingRead32;
    stream->writeBit = CountingWriteBit;
    stream->writeByte = CountingWriteByte;
    stream->write16 = CountingWrite16;
    stream->write32 = CountingWrite32;
    stream->flushBits = CountingFlushBits;
    stream->writeBits = CountingWriteBits;
    stream->bitBuffer = 0;
    stream->bitCount = 0;
    stream->data = nullptr;
    stream->size = 0;
    stream->position = 0;
    stream->status = status;
}
