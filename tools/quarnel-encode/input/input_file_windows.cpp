// InputFile on Windows: the file is read into one heap block (its size is known for a regular
// file, so the block is allocated once); standard input grows its block by doubling.
#include "input/input_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include "file_io.h"

namespace {

bool ReadToEnd(std::FILE* file, const std::string& name, size_t expected, ByteBuffer& buffer,
               size_t& used, std::string& error) {
    used = 0;
    // One byte more than expected, so that the end of a file is seen without a second block.
    buffer.Resize(expected + 1);
    while (true) {
        if (used == buffer.size()) {
            if (used > kMaxInputBytes) {
                error = InputTooLarge(name);
                return false;
            }
            buffer.Resize(used * 2);
        }
        const size_t got = std::fread(buffer.data() + used, 1, buffer.size() - used, file);
        used += got;
        if (got == 0 || used < buffer.size()) {
            if (std::ferror(file)) {
                error = SystemError(name, "read");
                return false;
            }
            if (std::feof(file)) {
                if (used > kMaxInputBytes) {
                    error = InputTooLarge(name);
                    return false;
                }
                return true;
            }
        }
    }
}

}  // namespace

InputFile::~InputFile() = default;

// The bytes are one heap block, read whole and given back whole when the file is closed.
void InputFile::ConsumedUpTo(size_t) {}
void InputFile::PrepareWhole() {}

bool InputFile::Open(const std::string& path, std::FILE* standardInput, std::string& error) {
    const bool useStandardInput = path == "-";
    const std::string name = useStandardInput ? std::string("standard input") : path;
    size_t expected = size_t{1} << 20;
    if (!useStandardInput) {
        struct _stat64 status {};
        if (_stat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFDIR) != 0) {
            error = "'" + name + "' is a folder, not an image file";
            return false;
        }
    }
    std::FILE* file = useStandardInput ? standardInput : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = SystemError(path, "open");
        return false;
    }
    if (!useStandardInput) {
        struct _stat64 status {};
        if (_fstat64(_fileno(file), &status) == 0 && status.st_size > 0) {
            if (static_cast<uint64_t>(status.st_size) > kMaxInputBytes) {
                std::fclose(file);
                error = InputTooLarge(name);
                return false;
            }
            expected = static_cast<size_t>(status.st_size);
        }
    }
    size_t used = 0;
    const bool ok = ReadToEnd(file, name, expected, buffer_, used, error);
    if (!useStandardInput) {
        std::fclose(file);
    }
    if (!ok) {
        buffer_.Clear();
        return false;
    }
    if (used == 0) {
        buffer_.Clear();
        error = "'" + name + "' is empty";
        return false;
    }
    buffer_.Shrink(used);
    bytes_ = std::span<const uint8_t>(buffer_.data(), used);
    return true;
}

bool InputFile::ShrankWhileRead() const {
    return false;  // read into memory whole: a later change cannot reach it
}
