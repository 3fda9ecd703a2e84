// The whole of one input file in memory. A regular file is mapped, so its bytes come straight
// from the page cache without a copy, and its pages are mapped in large steps (all at once for
// an image encoded in place, a window that moves along for one that is copied, so that the file
// and its copy are not both held whole); a pipe or terminal (and, on Windows, any file) is read
// into one heap block that grows by doubling without being zero-filled.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "input/byte_buffer.h"
#if !defined(_WIN32)
#include "input/mapping_watch.h"
#endif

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

    // For a reader going front to back (see input_release.h): gives back the memory of the
    // bytes before offset `end` where that is possible (the pages of a mapping, which stay
    // readable, read again from the file if touched) and makes the next kReleaseStep bytes
    // present at once.
    void ConsumedUpTo(size_t end);
    // Makes all the bytes present at once, before an encoder reads them in place.
    void PrepareWhole();
    // True if the file got shorter while its mapping was read: the bytes read past its new end
    // were zeros, and nothing made from them may be used.
    bool ShrankWhileRead() const;

private:
    std::span<const uint8_t> bytes_;
    // A mapping of `mappedSize_` bytes at `mapping_`, unmapped by the destructor; null when the
    // bytes are in `buffer_`.
    void* mapping_ = nullptr;
    size_t mappedSize_ = 0;
    ByteBuffer buffer_;
#if !defined(_WIN32)
    MappingWatch watch_;  // watches `mapping_` while it exists
#endif
};
