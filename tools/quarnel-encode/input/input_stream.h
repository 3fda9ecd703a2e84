// The bytes of an ImageSource read front to back through a buffer, for readers that take them
// a few at a time (headers, plain PNM text) as well as in large blocks (binary rows, which go
// past the buffer straight into the caller's memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "input/byte_buffer.h"
#include "input/image_source.h"

class InputStream {
public:
    explicit InputStream(ImageSource& source);

    // The next byte without taking it; -1 at the end of the input or after a failed read.
    int Peek() {
        if (next_ == end_ && !Refill()) {
            return -1;
        }
        return buffer_.data()[next_];
    }
    // Takes the byte Peek gave (which must not be -1).
    void Skip() {
        ++next_;
        ++position_;
    }

    // Reads up to into.size() bytes, fewer only at the end of the input; returns the count.
    // A failed read returns what came before it and sets Failed().
    size_t Read(std::span<uint8_t> into);
    // Reads and drops up to `count` bytes; returns how many there were.
    uint64_t Discard(uint64_t count);

    // Bytes taken from the start of the input so far.
    uint64_t Position() const { return position_; }
    // True once a read of the source failed; ReadError() names the input and the reason.
    bool Failed() const { return !readError_.empty(); }
    const std::string& ReadError() const { return readError_; }
    ImageSource& Source() { return source_; }

private:
    bool Refill();

    ImageSource& source_;
    ByteBuffer buffer_;
    size_t next_ = 0;  // the next byte of buffer_ to take; next_ <= end_
    size_t end_ = 0;   // bytes of buffer_ that hold input
    uint64_t position_ = 0;
    bool ended_ = false;  // the source has no more bytes
    std::string readError_;
};
