// InputFile on Windows: _read for the reads. Nothing is mapped: a bottom-up BMP, the one input
// that asks for a mapping, has its pixels kept in memory whole instead.
#include "input/input_file.h"
#include "input/read_fully.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>

#include "file_io.h"
#include "windows_paths.h"

// Reads with _read, which takes at most an int's worth at a time.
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
        // The wide functions: the ANSI ones cannot name most files, and map some to others.
        const std::wstring widePath = WidePath(path);
        if (widePath.empty()) {
            error = "cannot open '" + path + "': the name is not valid text";
            return false;
        }
        struct _stat64 status {};
        if (_wstat64(widePath.c_str(), &status) == 0 && (status.st_mode & _S_IFDIR) != 0) {
            error = "'" + name_ + "' is a folder, not an image file";
            return false;
        }
        descriptor_ = _wopen(widePath.c_str(), _O_RDONLY | _O_BINARY);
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
    return ReadHead(error);
}

std::span<const uint8_t> InputFile::Mapping() {
    return {};
}

void InputFile::UseWindow(size_t, size_t) {}

void InputFile::GiveBack(size_t, size_t) {}

std::unique_ptr<Spool> InputFile::CreateSpool(std::string& error) {
    return ImageSource::CreateSpool(error);
}

bool InputFile::ShrankWhileRead() const {
    return false;  // nothing is mapped: a shortened file just ends early
}
