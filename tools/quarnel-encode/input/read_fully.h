// Reading a descriptor to the end of a span, on each system its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Reads until `into` is full or the input ends, going on after short reads
// (and, on POSIX systems, interruptions); `got` is the bytes read. False on a
// read error.
bool ReadFully(int descriptor, std::span<uint8_t> into, size_t& got);
