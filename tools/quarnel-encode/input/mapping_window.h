// The pages of a read-only file mapping made present and given back a window at a time, for a
// reader that walks a large mapping in one direction: only about one window is ever resident.
#pragma once

#include <cstddef>
#include <cstdint>

class MappingWindow {
public:
    // The mapping of `mappedSize` bytes at `base`, whose byte `lead` is offset 0 of the
    // windows. (A mapping starts on a page boundary, the bytes a reader wants may not.)
    void Attach(uint8_t* base, size_t mappedSize, size_t lead);
    // Bytes [begin, end) are read next: their pages are made present at once, and those of the
    // last window outside them are given back. A private, read-only file mapping loses nothing
    // by that: a page touched again is read from the file again.
    void Use(size_t begin, size_t end);

private:
    uint8_t* base_ = nullptr;
    size_t mappedSize_ = 0;
    size_t lead_ = 0;
    size_t first_ = 0;  // the last window, widened to whole pages, in mapping offsets
    size_t last_ = 0;
};
