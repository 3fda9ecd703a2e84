#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

std::string SystemError(const std::string& path, const char* action) {
    return "cannot " + std::string(action) + " '" + path + "': " + std::strerror(errno);
}

}  // namespace

bool ReadInputFile(const std::string& path, std::FILE* standardInput, std::vector<uint8_t>& bytes,
                   std::string& error) {
    const bool useStandardInput = path == "-";
    std::FILE* file = useStandardInput ? standardInput : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = SystemError(path, "open");
        return false;
    }
    // Read in chunks rather than trusting a reported file size: pipes have none, and the vector
    // then grows only as far as bytes actually arrive.
    constexpr size_t kChunk = size_t{1} << 20;
    bytes.clear();
    bool ok = true;
    while (true) {
        const size_t used = bytes.size();
        if (used > kMaxInputBytes) {
            error = "'" + path + "' is larger than the " + std::to_string(kMaxInputBytes) +
                    " bytes an input may have";
            ok = false;
            break;
        }
        bytes.resize(used + kChunk);
        const size_t got = std::fread(bytes.data() + used, 1, kChunk, file);
        bytes.resize(used + got);
        if (got < kChunk) {
            if (std::ferror(file)) {
                error = SystemError(path, "read");
                ok = false;
            }
            break;
        }
    }
    if (!useStandardInput) {
        std::fclose(file);
    }
    return ok;
}

bool WriteOutputFile(const std::string& path, std::FILE* standardOutput,
                     std::span<const uint8_t> bytes, std::string& error) {
    if (path == "-") {
        if (std::fwrite(bytes.data(), 1, bytes.size(), standardOutput) != bytes.size() ||
            std::fflush(standardOutput) != 0) {
            error = SystemError("standard output", "write to");
            return false;
        }
        return true;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = SystemError(path, "create");
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        if (!written) {
            errno = writeErrno;
        }
        error = SystemError(path, "write");
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool EnsureDirectory(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code systemError;
    const fs::file_status status = fs::status(fs::path(path), systemError);
    if (fs::is_directory(status)) {
        return true;
    }
    if (fs::exists(status)) {
        error = "the output folder '" + path + "' exists but is not a folder";
        return false;
    }
    fs::create_directories(fs::path(path), systemError);
    if (systemError) {
        error = "cannot create the output folder '" + path + "': " + systemError.message();
        return false;
    }
    return true;
}
