// Limits and folders shared by the tool's file reading and writing.
#pragma once

#include <cstdint>
#include <string>

// The largest input accepted: the encoder's raster is at most 2^32 - 1 bytes, and 1 MiB more
// leaves room for any header and palette.
inline constexpr uint64_t kMaxInputBytes = (uint64_t{1} << 32) + (1u << 20);

// The message for an input of more than kMaxInputBytes bytes, naming it.
std::string InputTooLarge(const std::string& name);

// The text of the C library's last error (errno) in the form the tool's messages use:
// "cannot ACTION 'PATH': REASON".
std::string SystemError(const std::string& path, const char* action);

// Creates the folder `path` and any missing parents unless it is a folder already. Fails with
// the reason in `error` if it cannot be created or is not a folder.
bool EnsureDirectory(const std::string& path, std::string& error);
