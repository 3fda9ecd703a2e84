// Whole-file reads and writes for the tool, with "-" naming standard input or output, and the
// folder that receives the outputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

// The largest input accepted: the encoder's raster is at most 2^32 - 1 bytes, and 1 MiB more
// leaves room for any header and palette.
inline constexpr uint64_t kMaxInputBytes = (uint64_t{1} << 32) + (1u << 20);

// Reads all of `path` ("-": `standardInput`). Fails for files over kMaxInputBytes without
// reading past that limit.
bool ReadInputFile(const std::string& path, std::FILE* standardInput, std::vector<uint8_t>& bytes,
                   std::string& error);

// Writes `bytes` to `path` ("-": `standardOutput`, flushed). A file left incomplete by a failed
// write is removed.
bool WriteOutputFile(const std::string& path, std::FILE* standardOutput,
                     std::span<const uint8_t> bytes, std::string& error);

// Creates the folder `path` and any missing parents unless it is a folder already. Fails with
// the reason in `error` if it cannot be created or is not a folder.
bool EnsureDirectory(const std::string& path, std::string& error);
