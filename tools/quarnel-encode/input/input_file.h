// One input file or pipe as an ImageSource. Its bytes are read with plain reads, front to back,
// into the readers' own buffers; a regular file can also be mapped whole (for a bottom-up BMP,
// whose rows are walked from its end), and then its pages are made present and given back a
// window at a time, so that memory stays flat at any file size. What a reader must keep of a
// pipe goes to an unnamed temporary file (file_spool.h) on POSIX systems, into memory on
// Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "input/byte_buffer.h"
#include "input/image_source.h"
#if !defined(_WIN32)
#include "input/mapping_watch.h"
#include "input/mapping_window.h"
#endif

class InputFile : public ImageSource {
public:
    InputFile() = default;
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `path` ("-": `standardInput`, from its current position). Fails, with the file named
    // in `error`, when it cannot be opened or read, is a folder, or is empty.
    bool Open(const std::string& path, std::FILE* standardInput, std::string& error);

    bool Read(std::span<uint8_t> into, size_t& got, std::string& error) override;
    std::optional<uint64_t> Length() const override { return length_; }
    std::span<const uint8_t> Mapping() override;
    void UseWindow(size_t begin, size_t end) override;
    void GiveBack(size_t begin, size_t end) override;
    std::unique_ptr<Spool> CreateSpool(std::string& error) override;

    // True if the file got shorter while its mapping was read: the bytes read past its new end
    // were zeros, and nothing made from them may be used.
    bool ShrankWhileRead() const;

private:
    // Reads up to 64 KiB ahead into head_; fails, with the input named in
    // `error`, on a read error or when the input is empty.
    bool ReadHead(std::string& error);

    std::string name_;  // as messages name it
    int descriptor_ = -1;
    bool ownsDescriptor_ = false;  // false for standard input
    uint64_t start_ = 0;           // where the input starts in the file (standard input)
    std::optional<uint64_t> length_;
    // Bytes read ahead by Open to tell an empty pipe, handed out first by Read.
    ByteBuffer head_;
    size_t headUsed_ = 0;
    // A mapping of `mappedSize_` bytes at `mapping_`, its first `lead_` bytes before the input's
    // start; null until Mapping() is first called on a regular file.
    void* mapping_ = nullptr;
    size_t mappedSize_ = 0;
    size_t lead_ = 0;
    bool mappingTried_ = false;
#if !defined(_WIN32)
    MappingWindow window_;
    MappingWatch watch_;  // watches `mapping_` while it exists
#endif
};
