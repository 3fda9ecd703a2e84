// A Spool in an unnamed temporary file (in TMPDIR, else /tmp), mapped once it is complete and
// walked a window at a time: what a pipe carries is kept on the disk, not in memory, however
// large it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "input/image_source.h"
#include "input/mapping_window.h"

class FileSpool : public Spool {
public:
    ~FileSpool() override;

    // Creates the file; null, with the reason in `error`, if it cannot be.
    static std::unique_ptr<FileSpool> Create(std::string& error);

    bool Append(std::span<const uint8_t> bytes, std::string& error) override;
    std::span<const uint8_t> Bytes(std::string& error) override;
    void UseWindow(size_t begin, size_t end) override { window_.Use(begin, end); }

private:
    FileSpool() = default;

    int descriptor_ = -1;
    uint64_t size_ = 0;
    void* mapping_ = nullptr;  // of size_ bytes, once Bytes() mapped it
    MappingWindow window_;
};
