// InputFile on POSIX systems: regular files are mapped with mmap.
#include "input/input_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file_io.h"
#include "input/input_release.h"

namespace {

// Reads `descriptor` to its end into `buffer`, which doubles as bytes arrive.
bool ReadToEnd(int descriptor, const std::string& name, ByteBuffer& buffer, size_t& used,
               std::string& error) {
    constexpr size_t kFirstBlock = size_t{1} << 20;
    used = 0;
    buffer.Resize(kFirstBlock);
    while (true) {
        if (used == buffer.size()) {
            if (used > kMaxInputBytes) {
                error = InputTooLarge(name);
                return false;
            }
            buffer.Resize(used * 2);
        }
        const ssize_t got = read(descriptor, buffer.data() + used, buffer.size() - used);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = SystemError(name, "read");
            return false;
        }
        if (got == 0) {
            if (used > kMaxInputBytes) {
                error = InputTooLarge(name);
                return false;
            }
            return true;
        }
        used += static_cast<size_t>(got);
    }
}

}  // namespace

InputFile::~InputFile() {
    if (mapping_ != nullptr) {
        watch_.Stop();
        munmap(mapping_, mappedSize_);
    }
}

void InputFile::ConsumedUpTo(size_t end) {
    if (mapping_ == nullptr) {
        return;
    }
    const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t lead = static_cast<size_t>(bytes_.data() - static_cast<const uint8_t*>(mapping_));
    const size_t done = std::min(lead + end, mappedSize_) / pageSize * pageSize;
    if (done > 0) {
        // A private, read-only file mapping: dropping its pages loses nothing.
        madvise(mapping_, done, MADV_DONTNEED);
    }
#if defined(MADV_POPULATE_READ)
    const size_t next = std::min(kReleaseStep + pageSize, mappedSize_ - done);
    madvise(static_cast<uint8_t*>(mapping_) + done, next, MADV_POPULATE_READ);
#endif
}

void InputFile::PrepareWhole() {
#if defined(MADV_POPULATE_READ)
    if (mapping_ != nullptr) {
        madvise(mapping_, mappedSize_, MADV_POPULATE_READ);
    }
#endif
}

bool InputFile::ShrankWhileRead() const {
    return watch_.Faulted();
}

bool InputFile::Open(const std::string& path, std::FILE* standardInput, std::string& error) {
    const bool useStandardInput = path == "-";
    const std::string name = useStandardInput ? std::string("standard input") : path;
    int descriptor = -1;
    off_t start = 0;
    if (useStandardInput) {
        descriptor = fileno(standardInput);
        // A file given as standard input is read from where its reader stands, as a pipe is.
        start = ftello(standardInput);
        start = start < 0 ? 0 : start;
    } else {
        descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            error = SystemError(path, "open");
            return false;
        }
    }
    const auto finish = [&](bool ok) {
        if (!useStandardInput) {
            close(descriptor);
        }
        return ok;
    };

    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        error = SystemError(name, "read");
        return finish(false);
    }
    if (S_ISDIR(status.st_mode)) {
        error = "'" + name + "' is a folder, not an image file";
        return finish(false);
    }
    // Regular files whose reported size is 0 (those of /proc, for one) are read like a pipe.
    if (S_ISREG(status.st_mode) && status.st_size > start) {
        const uint64_t size = static_cast<uint64_t>(status.st_size - start);
        if (size > kMaxInputBytes) {
            error = InputTooLarge(name);
            return finish(false);
        }
        // The mapping starts on a page boundary at or before `start`.
        const off_t pageSize = sysconf(_SC_PAGESIZE);
        const off_t mapStart = start / pageSize * pageSize;
        const size_t lead = static_cast<size_t>(start - mapStart);
        mappedSize_ = static_cast<size_t>(size) + lead;
        // Pages are mapped in large steps later (ConsumedUpTo, PrepareWhole) rather than one
        // fault per page as the readers walk them.
        void* mapping = mmap(nullptr, mappedSize_, PROT_READ, MAP_PRIVATE, descriptor, mapStart);
        if (mapping == MAP_FAILED) {
            mappedSize_ = 0;
            error = SystemError(name, "read");
            return finish(false);
        }
        mapping_ = mapping;
        watch_.Start(mapping_, mappedSize_);
        bytes_ = std::span<const uint8_t>(static_cast<const uint8_t*>(mapping) + lead,
                                          static_cast<size_t>(size));
        return finish(true);
    }
    size_t used = 0;
    if (!ReadToEnd(descriptor, name, buffer_, used, error)) {
        buffer_.Clear();
        return finish(false);
    }
    if (used == 0) {
        buffer_.Clear();
        error = "'" + name + "' is empty";
        return finish(false);
    }
    buffer_.Shrink(used);
    bytes_ = std::span<const uint8_t>(buffer_.data(), used);
    return finish(true);
}
