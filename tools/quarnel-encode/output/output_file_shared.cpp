/*
 * Makes the temporary and backup names that stand beside an output file, and passes a produced
 * stream on to a C stream that is already open. Nothing here creates a file. A temporary name is
 * therefore only a candidate until the caller's exclusive open succeeds.
 */
#include "output/output_file_shared.h"

#include <algorithm>
#include <atomic>
#include <random>

#include "file_io.h"

std::string TemporaryNameBeside(const std::string& name, size_t nameLimit, uint64_t processSalt) {
    static std::atomic<uint64_t> counter{0};
    // Seeded on a thread's first call only, so the salt of its later calls changes nothing.
    thread_local std::mt19937_64 random{std::random_device{}() ^ processSalt};
    const uint64_t value = random() ^ counter.fetch_add(1);
    static const char kDigits[] = "0123456789abcdef";
    std::string suffix = ".";
    for (int digit = 0; digit < 12; ++digit) {
        suffix += kDigits[(value >> (4 * digit)) & 0xF];
    }
    suffix += ".tmp";
    // One byte is for the leading dot: a limit of 255 less the 17-byte suffix leaves 237 for the
    // name. The test keeps the unsigned subtraction from wrapping.
    const size_t room = nameLimit > suffix.size() + 2 ? nameLimit - suffix.size() - 1 : 1;
    size_t kept = std::min(name.size(), room);
    // A cut before a UTF-8 continuation byte would leave half a character.
    while (kept > 1 && kept < name.size() && (static_cast<uint8_t>(name[kept]) & 0xC0) == 0x80) {
        --kept;
    }
    std::string temporary(1, '.');
    temporary.append(name, 0, kept);
    temporary.append(suffix);
    return temporary;
}

bool WriteStandardOutput(std::FILE* standardOutput, const StreamProducer& produce,
                         std::string& error) {
    const StreamWriter write = [standardOutput](std::span<const uint8_t> piece,
                                                std::string& writeError) {
        if (std::fwrite(piece.data(), 1, piece.size(), standardOutput) != piece.size()) {
            writeError = SystemError("standard output", "write to");
            return false;
        }
        return true;
    };
    if (!produce(write, error)) {
        // The result is ignored so that the producer's error stands.
        std::fflush(standardOutput);
        return false;
    }
    // fwrite may only have filled the buffer, so a full disk can first show here.
    if (std::fflush(standardOutput) != 0) {
        error = SystemError("standard output", "write to");
        return false;
    }
    return true;
}

std::string BackupNameOf(const std::string& name) {
    return name + ".quarnel-backup";
}

std::string InterruptedRewriteMessage(const std::string& path, const std::string& name) {
    return "the backup '" + BackupNameOf(name) + "' beside '" + path +
           "' holds its old contents from a rewrite that was interrupted; if '" + path +
           "' is damaged, put the backup back in its place, otherwise remove the backup";
}
