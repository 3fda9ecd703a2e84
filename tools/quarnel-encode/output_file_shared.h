// The parts of WriteOutputFile that POSIX systems and Windows share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// A fresh hidden name beside `target` (".NAME.<12 hex digits>.tmp" in the target's folder),
// for a temporary file created with an exclusive open; the random part keeps other runs and
// threads from picking it, and the form makes a leftover from a crash recognisable. `separators` are the characters that
// end a folder name on this system; `processSalt` keeps processes that start at the same
// moment from drawing the same names.
std::string TemporaryNameBeside(const std::string& target, const char* separators,
                                uint64_t processSalt);

// Writes `bytes` to standard output and flushes it; on failure `error` says so.
bool WriteStandardOutput(std::FILE* standardOutput, std::span<const uint8_t> bytes,
                         std::string& error);
