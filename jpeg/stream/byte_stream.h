// Byte streams: the memory stream over a caller's buffer and the counting
// stream, which stores nothing and counts exactly the bytes that a memory
// stream would store for the same operations.
#pragma once

#include <cstdint>

namespace quarnel {

struct ByteStream;

using SetOrderOperation = void (*)(ByteStream* stream, int order);
using WriteByteOperation = int (*)(ByteStream* stream, uint8_t value);
using Write16Operation = int (*)(ByteStream* stream, uint16_t value);
using FlushBitsOperation = int (*)(ByteStream* stream);

// Byte order arguments of setWriteOrder.
constexpr int kBigEndian = 0;
constexpr int kLittleEndian = 1;

// Each stream carries the operations the stages call, so switching the byte
// order of one stream replaces its write16 slot and no operation ever tests
// the order. Every operation returns 1 on success and 0 on failure.
struct ByteStream {
    SetOrderOperation setWriteOrder;
    WriteByteOperation writeByte;
    Write16Operation write16;
    FlushBitsOperation flushBits;

    // The partial byte, filled from bit 7 downward; only the low 8 bits are
    // used, and bits below the filled ones are 0.
    uint32_t bitBuffer;
    // Bits placed in bitBuffer, 0..7 between operations.
    uint32_t bitCount;
    uint8_t* data;  // first byte of the buffer; null for a counting stream
    // Memory stream: bytes at data. Counting stream: the highest position reached.
    uint64_t size;
    // Memory stream: index of the next byte; never above size through the
    // stream's own operations. Counting stream: bytes counted so far.
    uint64_t position;
    // Counting stream: the most it may count (kCountingCapacity unless its
    // owner sets another). Unused by a memory stream, whose size is its room.
    uint64_t capacity;
    // The call's status word: a stream ORs kStatusBufferEnd into it when an
    // access does not fit (a counting stream: when a count would pass 32 bits).
    uint16_t* status;
};

// A counting stream's capacity unless its owner sets another: a stream length
// must fit Jpeg_EncodeStart's 32-bit dstSize.
constexpr uint64_t kCountingCapacity = UINT32_MAX;

// A memory stream over size bytes at data, little-endian, reporting overflow
// into *status.
void InitMemoryStream(ByteStream* stream, uint8_t* data, uint64_t size, uint16_t* status);

// A counting stream: position 0, size 0, no data, capacity kCountingCapacity,
// with the same operations as the memory stream. A count that would pass its
// capacity fails like
// a memory stream that runs out: the bytes that fit are counted,
// kStatusBufferEnd is ORed into *status and the operation returns 0.
void InitCountingStream(ByteStream* stream, uint16_t* status);

// Counts `count` more bytes into a counting stream by that rule: position
// (and size, if passed) advance, up to the capacity; 0 with
// kStatusBufferEnd ORed into *status when the count does not fit. The block
// coders, which count whole runs of coded bytes at once, commit through it.
int AdvanceCountingStream(ByteStream* stream, uint64_t count);

}  // namespace quarnel
