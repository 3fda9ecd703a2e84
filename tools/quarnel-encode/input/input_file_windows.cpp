// InputFile on Windows: _read for the reads. Nothing is mapped: a bottom-up BMP, the one input
// that asks for a mapping, has its pixels kept in memory whole instead.
#include "input/input_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>

#include "file_io.h"

namespace {

constexpr size_t kHeadSize = size_t{64} << 10;

// Reads until `into` is full or the input ends; _read takes at most an int's worth at a time.
bool ReadFully(int descriptor, std::span<uint8_t> into, size_t& got) {
    got = 0;
    while (got < into.size()) {
        const size_t chunk = std::min<size_t>(into.size() - got, size_t{1} << 30);
        const int part = _read(descriptor, into.data() + got, static_cast<unsigned>(chunk));
        if (part < 0) {
            return false;
        }
        if (part == 0) {
            return true;
        }
        got += static_cast<size_t>(part);
    }
    return true;
}

}  // namespace

InputFile::~InputFile() {
    if (ownsDescriptor_) {
        _close(descriptor_);
    }
}

bool InputFile::Open(const std::string& path, std::FILE* standardInput, std::string& error) {
    const bool useStandardInput = path == "-";
    name_ = useStandardInput ? std::string("standard input") : path;
    if (useStandardInput) {
        descriptor_ = _fileno(standardInput);
    } else {
        struct _stat64 status {};
        if (_stat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFDIR) != 0) {
            error = "'" + name_ + "' is a folder, not an image file";
            return false;
        }
        descriptor_ = _open(path.c_str(), _O_RDONLY | _O_BINARY);
        if (descriptor_ < 0) {
            error = SystemError(path, "open");
            return false;
        }
        ownsDescriptor_ = true;
        if (_fstat64(descriptor_, &status) == 0 && (status.st_mode & _S_IFREG) != 0 &&
            status.st_size > 0) {
            length_ = static_cast<uint64_t>(status.st_size);
            return true;
        }
    }
    head_ = ByteBuffer(kHeadSize);
    size_t got = 0;
    if (!ReadFully(descriptor_, std::span<uint8_t>(head_.data(), head_.size()), got)) {
        error = SystemError(name_, "read");
        return false;
    }
    if (got == 0) {
        error = "'" + name_ + "' is empty";
        return false;
    }
    head_.Shrink(got);
    return true;
}

bool InputFile::Read(std::span<uint8_t> into, size_t& got, std::string& error) {
    got = std::min(into.size(), head_.size() - headUsed_);
    std::copy_n(head_.data() + headUsed_, got, into.data());
    headUsed_ += got;
    if (headUsed_ == head_.size() && !head_.empty()) {
        head_.Clear();
        headUsed_ = 0;
    }
    size_t more = 0;
    if (!ReadFully(descriptor_, into.subspan(got), more)) {
        error = SystemError(name_, "read");
        return false;
    }
    got += more;
    return true;
}

std::span<const uint8_t> InputFile::Mapping() {
    return {};
}

void InputFile::UseWindow(size_t, size_t) {}

std::unique_ptr<Spool> InputFile::CreateSpool(std::string& error) {
    return ImageSource::CreateSpool(error);
}

bool InputFile::ShrankWhileRead() const {
    return false;  // nothing is mapped: a shortened file just ends early
}
