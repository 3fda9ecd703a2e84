#include "stream/byte_stream.h"

#include <cstdint>

#include "context/encode_status.h"

namespace quarnel {

namespace {

// Both kinds report running out of room in the same way.
int Overflow(ByteStream* stream) {
    *stream->status |= kStatusBufferEnd;
    return 0;
}

// A memory stream access of count bytes at position fits when
// position + count <= size, tested without a sum that could wrap.
bool Fits(const ByteStream* stream, uint32_t count) {
    return stream->position <= stream->size && count <= stream->size - stream->position;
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

// The counting stream's counterpart of StorePendingBits.
int CountPendingBits(ByteStream* stream) {
    if (stream->bitCount == 0) {
        return 1;
    }
    if (!AdvanceCountingStream(stream, 1)) {
        return 0;
    }
    stream->bitCount = 0;
    return 1;
}

// The final partial byte: its unused low bits filled with 1-bits (T.81),
// then put(stream, byte) stores or counts it, and a stuffed 0x00 after it
// when it comes out 0xFF. bitBuffer keeps its value; whoever packs bits next
// clears it.
template <typename PutByte>
int FlushPartialByte(ByteStream* stream, PutByte put) {
    if (stream->bitCount == 0) {
        return 1;
    }
    stream->bitBuffer |= 0xFFu >> stream->bitCount;
    const uint8_t byte = static_cast<uint8_t>(stream->bitBuffer);
    if (!put(stream, byte)) {
        return 0;
    }
    stream->bitCount = 0;
    return byte != 0xFF || put(stream, 0x00);
}

// ---- Memory stream -------------------------------------------------------

int MemoryFlushBits(ByteStream* stream) {
    return FlushPartialByte(stream, StoreByte);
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

void MemorySetWriteOrder(ByteStream* stream, int order) {
    stream->write16 = order == kLittleEndian ? MemoryWrite16LittleEndian : MemoryWrite16BigEndian;
}

// ---- Counting stream -----------------------------------------------------
// Counts what a memory stream would store, up to its capacity (by default
// a 32-bit length): like a memory stream over that many bytes, a count that
// does not fit counts the bytes that do, ORs kStatusBufferEnd into the status
// and fails, so a stream too long for dstSize is never reported as a length.

void CountingSetOrder(ByteStream*, int) {}

int CountingFlushBits(ByteStream* stream) {
    return FlushPartialByte(stream, [](ByteStream* counted, uint8_t) {
        return AdvanceCountingStream(counted, 1);
    });
}

int CountingWriteByte(ByteStream* stream, uint8_t) {
    return CountPendingBits(stream) && AdvanceCountingStream(stream, 1);
}

int CountingWrite16(ByteStream* stream, uint16_t) {
    return CountPendingBits(stream) && AdvanceCountingStream(stream, 2);
}

// The fields both kinds start with; the operations the encoder never calls
// stay null (the test library's streams fill them).
void InitFields(ByteStream* stream, uint8_t* data, uint64_t size, uint16_t* status) {
    *stream = {};
    stream->data = data;
    stream->size = size;
    stream->capacity = kCountingCapacity;
    stream->status = status;
}

}  // namespace

int AdvanceCountingStream(ByteStream* stream, uint64_t count) {
    const bool fits =
        stream->position <= stream->capacity && count <= stream->capacity - stream->position;
    stream->position = fits ? stream->position + count : stream->capacity;
    if (stream->size < stream->position) {
        stream->size = stream->position;
    }
    if (!fits) {
        return Overflow(stream);
    }
    return 1;
}

void InitMemoryStream(ByteStream* stream, uint8_t* data, uint64_t size, uint16_t* status) {
    InitFields(stream, data, size, status);
    stream->setWriteOrder = MemorySetWriteOrder;
    stream->writeByte = MemoryWriteByte;
    stream->write16 = MemoryWrite16LittleEndian;
    stream->flushBits = MemoryFlushBits;
}

void InitCountingStream(ByteStream* stream, uint16_t* status) {
    InitFields(stream, nullptr, 0, status);
    stream->setWriteOrder = CountingSetOrder;
    stream->writeByte = CountingWriteByte;
    stream->write16 = CountingWrite16;
    stream->flushBits = CountingFlushBits;
}

}  // namespace quarnel
