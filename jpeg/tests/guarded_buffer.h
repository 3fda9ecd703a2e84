// A buffer placed flush against an inaccessible (PROT_NONE) page, so that a
// single byte read or written past its end, or before its start, faults.
#pragma once

#include <cstddef>
#include <cstdint>

class GuardedBuffer {
public:
    enum class Flush { AgainstEnd, AgainstStart };

    GuardedBuffer(size_t size, Flush flush);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// A page that faults on any access: stands for a buffer that must not be touched.
const void* InaccessiblePage();
