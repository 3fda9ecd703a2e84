/*
 * Draws names for temporary files, leaving it to the caller's exclusive open to detect a clash,
 * and writes a whole buffer to a stdio stream.
 */
#include "output_file_shared.h"

#include <atomic>
#include <random>

#include "file_io.h"

std::string TemporaryNameBeside(const std::string& target, const char* separators,
                                uint64_t processSalt) {
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}() ^ processSalt};
    const uint64_t value = random() ^ counter.fetch_add(1);
    static const char kDigits[] = "0123456789abcdef";
    std::string suffix;
    for (int digit = 0; digit < 12; ++digit) {
        // Takes the low 48 bits, lowest four first: a value of 0x1a2b gives "b2a100000000".
        suffix += kDigits[(value >> (4 * digit)) & 0xF];
    }
    const size_t slash = target.find_last_of(separators);
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + "." + suffix + ".tmp";
}

bool WriteStandardOutput(std::FILE* standardOutput, std::span<const uint8_t> bytes,
                         std::string& error) {
    // A buffered write may fail only when it is flushed, so success needs both calls.
    if (std::fwrite(bytes.data(), 1, bytes.size(), standardOutput) != bytes.size() ||
        std::fflush(standardOutput) != 0) {
        error = SystemError("standard output", "write to");
        return false;
    }
    return true;
}
