// The whole of one input file in memory. A regular file is mapped, so its bytes come straight
// from the page cache without a copy; a pipe or terminal (and, on Windows, any file) is read
// into one heap block that grows by doubling without being zero-filled.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "byte_buffer.h"

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads all of `path` ("-": `standardInput`, from its current position). Fails, with the
    // file named in `error`, when it cannot be opened or read, is a folder, is empty, or holds
    // more than kMaxInputBytes bytes (then without reading past that limit).
    bool Open(const std::string& path, std::FILE* standardInput, std::string& error);

    std::span<const uint8_t> Bytes() const { return bytes_; }

private:
    std::span<const uint8_t> bytes_;
    // A mapping of `mappedSize_` bytes at `mapping_`, unmapped by the destructor; null when the
    // bytes are in `buffer_`.
    void* mapping_ = nullptr;
    size_t mappedSize_ = 0;
    ByteBuffer buffer_;
};
