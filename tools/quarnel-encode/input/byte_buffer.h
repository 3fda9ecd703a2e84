// A heap block of bytes that is not filled with zeros when it is made: the tool's rasters and
// output streams are written whole before they are read, and zero-filling hundreds of megabytes
// first would touch every page twice. Large blocks come straight from the system as fresh
// pages, so only the pages actually written are ever faulted in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

class ByteBuffer {
public:
    ByteBuffer() = default;
    // `size` bytes of unspecified content; throws std::bad_alloc when there is no memory.
    explicit ByteBuffer(size_t size) { Resize(size); }
    ~ByteBuffer() { std::free(bytes_); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept
        : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        std::swap(bytes_, other.bytes_);
        std::swap(size_, other.size_);
        return *this;
    }

    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t* begin() { return bytes_; }
    uint8_t* end() { return bytes_ + size_; }
    const uint8_t* begin() const { return bytes_; }
    const uint8_t* end() const { return bytes_ + size_; }

    // Makes the block `size` bytes long, keeping the first min(size, size()) bytes; new bytes
    // are unspecified. A large block is moved by remapping its pages, not by copying them.
    void Resize(size_t size) {
        if (size == 0) {
            Clear();
            return;
        }
        void* resized = std::realloc(bytes_, size);
        if (resized == nullptr) {
            throw std::bad_alloc();
        }
        bytes_ = static_cast<uint8_t*>(resized);
        size_ = size;
    }
    // Keeps the first `size` bytes (at most size()) without moving the block.
    void Shrink(size_t size) { size_ = size < size_ ? size : size_; }
    void Clear() {
        std::free(bytes_);
        bytes_ = nullptr;
        size_ = 0;
    }

private:
    uint8_t* bytes_ = nullptr;  // from malloc/realloc; null when size_ is 0
    size_t size_ = 0;
};
