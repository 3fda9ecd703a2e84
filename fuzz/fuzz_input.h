// Reads a fuzz input front to back: the first bytes choose the parameters of a
// run, the rest is payload. An exhausted input reads as zeros, so every input,
// the empty one included, describes a complete run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }

    uint16_t Uint16() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }

    uint32_t Uint32() {
        const uint32_t low = Uint16();
        return low | (uint32_t{Uint16()} << 16);
    }

    // Up to count bytes (fewer when the input ends first).
    std::string Bytes(size_t count) {
        const size_t available = size_ - position_;
        const size_t taken = count < available ? count : available;
        std::string bytes(reinterpret_cast<const char*>(data_ + position_), taken);
        position_ += taken;
        return bytes;
    }

    // Everything not read yet; the input is exhausted afterwards.
    std::string_view Rest() {
        const std::string_view rest(reinterpret_cast<const char*>(data_ + position_),
                                    size_ - position_);
        position_ = size_;
        return rest;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};
