/*
 * Keeps appended bytes in an unnamed temporary file and hands them back as one read-only mapping.
 * Create opens the file, Append writes to its end and counts the bytes in size_, and Bytes maps
 * that many on its first successful call and returns the same mapping afterwards. Every Append
 * must therefore come before the first Bytes, since the mapping is not remade and the destructor
 * unmaps size_ bytes.
 */
#include "input/file_spool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string SpoolError(const char* action) {
    return std::string("cannot ") + action + " a temporary file to hold standard input: " +
           std::strerror(errno);
}

// An unnamed file in `folder`: O_TMPFILE where the system has it, else a named one removed at
// once. Either way no name is left behind, whatever ends the process.
int CreateUnnamedFile(const std::string& folder) {
#if defined(O_TMPFILE)
    const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These three errors are how a kernel or file system without O_TMPFILE answers, so the named
    // file is tried next; another error, such as EACCES, is returned at once with errno intact for
    // SpoolError.
    if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return unnamed;
    }
#endif
    std::string name = folder + "/.quarnel-encode-spool.XXXXXX";
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor >= 0) {
        unlink(name.c_str());
    }
    return descriptor;
}

}  // namespace

FileSpool::~FileSpool() {
    if (mapping_ != nullptr) {
        munmap(mapping_, static_cast<size_t>(size_));
    }
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

std::unique_ptr<FileSpool> FileSpool::Create(std::string& error) {
    const char* folder = std::getenv("TMPDIR");
    std::unique_ptr<FileSpool> spool(new FileSpool);
    spool->descriptor_ = CreateUnnamedFile(folder != nullptr && *folder != '\0' ? folder : "/tmp");
    if (spool->descriptor_ < 0) {
        error = SpoolError("create");
        return nullptr;
    }
    return spool;
}

bool FileSpool::Append(std::span<const uint8_t> bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(descriptor_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so EIO gives the message a reason.
            errno = written == 0 ? EIO : errno;
            error = SpoolError("write");
            return false;
        }
        done += static_cast<size_t>(written);
    }
    size_ += bytes.size();
    return true;
}

std::span<const uint8_t> FileSpool::Bytes(std::string& error) {
    // mmap rejects a length of 0, so an empty spool returns an empty span and leaves error alone.
    if (mapping_ == nullptr && size_ > 0) {
        void* mapping =
            mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE, descriptor_, 0);
        if (mapping == MAP_FAILED) {
            error = SpoolError("map");
            return {};
        }
        mapping_ = mapping;
        window_.Attach(static_cast<uint8_t*>(mapping_), static_cast<size_t>(size_), 0);
    }
    return {static_cast<const uint8_t*>(mapping_), static_cast<size_t>(size_)};
}
