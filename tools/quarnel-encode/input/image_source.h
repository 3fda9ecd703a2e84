// Where an image reader takes its bytes from: a file or pipe (InputFile), or bytes already in
// memory (MemorySource: the tests and the fuzz target). A reader reads front to back with plain
// reads; only a bottom-up BMP, whose top row comes last, asks for the whole input in memory
// and walks it from its end: a regular file is mapped, and what comes through a pipe is first
// kept in a spool.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "input/byte_buffer.h"

// Bytes written once, front to back, then read from memory in any order: where a reader keeps
// an input that does not come in the order it is needed in.
class Spool {
public:
    virtual ~Spool() = default;
    // Adds `bytes` at the end. False, with the reason in `error`, if they cannot be kept.
    virtual bool Append(std::span<const uint8_t> bytes, std::string& error) = 0;
    // After the last Append: every byte appended, in memory as long as the spool lives; empty,
    // with the reason in `error`, if they cannot be had.
    virtual std::span<const uint8_t> Bytes(std::string& error) = 0;
    // As ImageSource::UseWindow, in offsets of Bytes().
    virtual void UseWindow(size_t begin, size_t end) {
        (void)begin;
        (void)end;
    }
};

// A spool in one heap block that doubles as it fills.
class MemorySpool : public Spool {
public:
    bool Append(std::span<const uint8_t> bytes, std::string&) override {
        if (used_ + bytes.size() > buffer_.size()) {
            buffer_.Resize(std::max(used_ + bytes.size(), std::max<size_t>(2 * buffer_.size(), 4096)));
        }
        if (!bytes.empty()) {
            std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
        }
        used_ += bytes.size();
        return true;
    }
    std::span<const uint8_t> Bytes(std::string&) override { return {buffer_.data(), used_}; }

private:
    ByteBuffer buffer_;
    size_t used_ = 0;
};

class ImageSource {
public:
    virtual ~ImageSource() = default;

    // Reads the next bytes into `into`: all of it unless the input ends first. `got` is the
    // number read (0 at the end). False, with the input named in `error`, when a read fails.
    virtual bool Read(std::span<uint8_t> into, size_t& got, std::string& error) = 0;

    // The input's length in bytes, when it is known before the input is read (a regular file).
    virtual std::optional<uint64_t> Length() const = 0;

    // The whole input from its first byte in memory, without reading it (a mapping of a regular
    // file); empty when the input cannot be had that way (a pipe). The bytes stay valid as long
    // as the source lives; the reads go on from where they stood.
    virtual std::span<const uint8_t> Mapping() = 0;

    // For a reader walking the mapping: bytes [begin, end) are read next, and nothing outside
    // them is needed again. The source may make those pages present at once and give back the
    // memory of the others; it is only advice.
    virtual void UseWindow(size_t begin, size_t end) {
        (void)begin;
        (void)end;
    }

    // For a consumer of the mapping that keeps pointers into it: bytes [begin, end) are not
    // read again, and a file's mapping may give the memory of the pages wholly inside them
    // back (a page touched again is read from the file again). Any thread may call it; it
    // leaves UseWindow's window alone. Only advice: memory that is not a file's keeps them.
    virtual void GiveBack(size_t begin, size_t end) {
        (void)begin;
        (void)end;
    }

    // A new spool for bytes of this input that cannot be mapped. Kept in memory unless the
    // source has a better place (InputFile: an unnamed temporary file, mapped once complete).
    virtual std::unique_ptr<Spool> CreateSpool(std::string& error) {
        (void)error;
        return std::make_unique<MemorySpool>();
    }
};

// The bytes of a whole file in memory, which the caller keeps alive. Its mapping is the bytes
// themselves.
class MemorySource : public ImageSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Read(std::span<uint8_t> into, size_t& got, std::string&) override {
        got = std::min(into.size(), bytes_.size() - position_);
        if (got > 0) {
            std::memcpy(into.data(), bytes_.data() + position_, got);
        }
        position_ += got;
        return true;
    }
    std::optional<uint64_t> Length() const override { return bytes_.size(); }
    std::span<const uint8_t> Mapping() override { return bytes_; }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};
