/*
 * Hands out a source's bytes in order through one buffer, refilled only once it is used up,
 * because a refill overwrites it. Read drains the buffer before it turns to the source, and
 * Discard steps through it without copying. After the end or a failure the source is not read
 * again.
 */
#include "input/input_stream.h"

#include <algorithm>
#include <cstring>

namespace {

// Large enough that headers and text cost few reads; blocks at least this large bypass it.
constexpr size_t kBufferSize = size_t{64} << 10;

}  // namespace

InputStream::InputStream(ImageSource& source) : source_(source), buffer_(kBufferSize) {}

bool InputStream::Refill() {
    if (ended_ || Failed()) {
        return false;
    }
    size_t got = 0;
    std::string error;
    if (!source_.Read(std::span<uint8_t>(buffer_.data(), buffer_.size()), got, error)) {
        // Failed() tests for a non-empty message, so an empty one needs this substitute to count
        // as a failure.
        readError_ = error.empty() ? "the input cannot be read" : error;
        got = 0;
    }
    ended_ = got < buffer_.size();
    next_ = 0;
    end_ = got;
    return got > 0;
}

size_t InputStream::Read(std::span<uint8_t> into) {
    const size_t buffered = std::min(into.size(), end_ - next_);
    if (buffered > 0) {
        std::memcpy(into.data(), buffer_.data() + next_, buffered);
    }
    next_ += buffered;
    size_t done = buffered;
    while (done < into.size() && !ended_ && !Failed()) {
        const size_t wanted = into.size() - done;
        // With 50000 bytes still wanted, a full refill of 65536 leaves 15536 buffered for the next
        // call.
        if (wanted < kBufferSize) {
            if (!Refill()) {
                break;
            }
            const size_t part = std::min(wanted, end_);
            std::memcpy(into.data() + done, buffer_.data(), part);
            next_ = part;
            done += part;
            continue;
        }
        size_t got = 0;
        std::string error;
        if (!source_.Read(into.subspan(done), got, error)) {
            readError_ = error.empty() ? "the input cannot be read" : error;
            break;
        }
        ended_ = got < wanted;
        done += got;
    }
    position_ += done;
    return done;
}

uint64_t InputStream::Discard(uint64_t count) {
    uint64_t done = 0;
    while (done < count) {
        if (next_ == end_ && !Refill()) {
            break;
        }
        // The minimum is taken in 64 bits, so narrowing to size_t cannot cut a large count.
        const size_t part = static_cast<size_t>(std::min<uint64_t>(count - done, end_ - next_));
        next_ += part;
        done += part;
    }
    position_ += done;
    return done;
}
