// InputFile on POSIX systems: read(2) for the reads, mmap(2) for the mapping.
#include "input/input_file.h"
#include "input/read_fully.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file_io.h"
#include "input/file_spool.h"

namespace {

size_t PageSize() {
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

// Reads with read(), going on after EINTR.
bool ReadFully(int descriptor, std::span<uint8_t> into, size_t& got) {
    got = 0;
    while (got < into.size()) {
        const ssize_t part = read(descriptor, into.data() + got, into.size() - got);
        if (part < 0 && errno == EINTR) {
            continue;
        }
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
    if (mapping_ != nullptr) {
        watch_.Stop();
        munmap(mapping_, mappedSize_);
    }
    if (ownsDescriptor_) {
        close(descriptor_);
    }
}

bool InputFile::Open(const std::string& path, std::FILE* standardInput, std::string& error) {
    const bool useStandardInput = path == "-";
    name_ = useStandardInput ? std::string("standard input") : path;
    off_t start = 0;
    if (useStandardInput) {
        descriptor_ = fileno(standardInput);
        // A file given as standard input is read from where its reader stands, as a pipe is.
        start = ftello(standardInput);
        start = start < 0 ? 0 : start;
    } else {
        descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0) {
            error = SystemError(path, "open");
            return false;
        }
        ownsDescriptor_ = true;
    }
    struct stat status {};
    if (fstat(descriptor_, &status) != 0) {
        error = SystemError(name_, "read");
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        error = "'" + name_ + "' is a folder, not an image file";
        return false;
    }
    // Regular files whose reported size is 0 (those of /proc, for one) are read like a pipe.
    if (S_ISREG(status.st_mode) && status.st_size > start) {
        // The standard stream's buffer may have read past `start`: reads begin there again.
        if (lseek(descriptor_, start, SEEK_SET) != start) {
            error = SystemError(name_, "read");
            return false;
        }
        start_ = static_cast<uint64_t>(start);
        length_ = static_cast<uint64_t>(status.st_size - start);
        posix_fadvise(descriptor_, start, 0, POSIX_FADV_SEQUENTIAL);
        return true;
    }
    return ReadHead(error);
}

std::span<const uint8_t> InputFile::Mapping() {
    if (!mappingTried_ && length_) {
        mappingTried_ = true;
        // The mapping starts on a page boundary at or before the input's start. Its pages are
        // made present a window at a time (UseWindow), not one fault per page.
        const uint64_t mapStart = start_ / PageSize() * PageSize();
        lead_ = static_cast<size_t>(start_ - mapStart);
        mappedSize_ = static_cast<size_t>(*length_) + lead_;
        void* mapping = mmap(nullptr, mappedSize_, PROT_READ, MAP_PRIVATE, descriptor_,
                             static_cast<off_t>(mapStart));
        if (mapping == MAP_FAILED) {
            mappedSize_ = 0;
            return {};
        }
        mapping_ = mapping;
        watch_.Start(mapping_, mappedSize_);
        window_.Attach(static_cast<uint8_t*>(mapping_), mappedSize_, lead_);
    }
    if (mapping_ == nullptr) {
        return {};
    }
    return {static_cast<const uint8_t*>(mapping_) + lead_, mappedSize_ - lead_};
}

void InputFile::UseWindow(size_t begin, size_t end) {
    window_.Use(begin, end);
}

void InputFile::GiveBack(size_t begin, size_t end) {
    if (mapping_ == nullptr) {
        return;
    }
    const size_t page = PageSize();
    const size_t first = (begin + lead_ + page - 1) / page * page;
    const size_t last = std::min((end + lead_) / page * page, mappedSize_);
    if (last > first) {
        madvise(static_cast<uint8_t*>(mapping_) + first, last - first, MADV_DONTNEED);
    }
}

std::unique_ptr<Spool> InputFile::CreateSpool(std::string& error) {
    return FileSpool::Create(error);
}

bool InputFile::ShrankWhileRead() const {
    return watch_.Faulted();
}
