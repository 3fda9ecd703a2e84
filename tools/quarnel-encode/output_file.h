// Writing one JPEG stream to its output without ever destroying what the tool did not create.
//
// A regular file (or a path that does not exist yet) is written to a new temporary file in the
// same folder, flushed to the disk, and only then renamed over the target: a failure at any point
// leaves an existing file exactly as it was and removes the temporary file, and a replaced file
// keeps its permission bits. A symbolic link stays a link: the file it points to (after every
// link in a chain) is replaced by the same rule. Anything else (a character device, a FIFO, a
// socket) is opened for writing without being truncated or created and written in place, and is
// never removed. "-" is standard output, written in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// Writes `bytes` to `path` ("-": `standardOutput`, flushed). On failure `error` names the path
// and the reason.
bool WriteOutputFile(const std::string& path, std::FILE* standardOutput,
                     std::span<const uint8_t> bytes, std::string& error);
