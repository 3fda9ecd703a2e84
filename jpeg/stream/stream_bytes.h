// The byte-level rules both halves of the byte streams share: the encoder's
// write operations (byte_stream.cpp) and the operations only the tests use
// (tests/stream/test_stream_operations.cpp).
#pragma once

#include <cstdint>

#include "context/encode_status.h"
#include "stream/byte_stream.h"

namespace quarnel {

namespace stream_bytes {

// Both kinds report running out of room in the same way.
inline int Overflow(ByteStream* stream) {
    *stream->status |= kStatusBufferEnd;
    return 0;
}

// A memory stream access of count bytes at position fits when
// position + count <= size, tested without a sum that could wrap.
inline bool Fits(const ByteStream* stream, uint32_t count) {
    return stream->position <= stream->size && count <= stream->size - stream->position;
}

inline int StoreByte(ByteStream* stream, uint8_t value) {
    if (!Fits(stream, 1)) {
        return Overflow(stream);
    }
    stream->data[stream->position++] = value;
    return 1;
}

// Whole-byte writes first store a pending partial byte unchanged: no 1-bit
// fill, no stuffing. The encoder flushes before whole bytes follow bits, so
// this never carries scan data.
inline int StorePendingBits(ByteStream* stream) {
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
inline int CountPendingBits(ByteStream* stream) {
    if (stream->bitCount == 0) {
        return 1;
    }
    if (!AdvanceCountingStream(stream, 1)) {
        return 0;
    }
    stream->bitCount = 0;
    return 1;
}

}  // namespace stream_bytes

}  // namespace quarnel
