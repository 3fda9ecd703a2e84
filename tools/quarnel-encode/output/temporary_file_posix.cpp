/*
 * Carries a temporary file from creation to its rename, release or removal. A non-empty name_
 * means the file is still this object's to delete, while registration_ covers it against signals.
 * An output goes through Create, writing, Finish and Commit; the destructor's Remove cleans up
 * after a failed step.
 */
#include "output/temporary_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "output/output_file_shared.h"

bool TemporaryFile::Create(int folder, const std::string& target) {
    const long limit = fpathconf(folder, _PC_NAME_MAX);
    const size_t nameLimit = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (CreateNamed(folder, TemporaryNameBeside(target, nameLimit, uint64_t(getpid()) << 32))) {
            return true;
        }
        // Only a taken name is worth another draw; after 100 of them errno is still EEXIST.
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool TemporaryFile::CreateNamed(int folder, const std::string& name) {
    folder_ = folder;
    name_ = name;
    // Registered before it exists, so that no moment is left in which a signal could leave it
    // behind.
    registration_.emplace(folder, name_);
    descriptor_ =
        openat(folder, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor_ >= 0) {
        return true;
    }
    const int createError = errno;
    registration_.reset();
    // After EEXIST the entry belongs to somebody else: with name_ empty, Remove cannot unlink it.
    name_.clear();
    errno = createError;
    return false;
}

bool TemporaryFile::Finish() {
    const bool flushed = fsync(descriptor_) == 0;
    const int flushError = errno;
    const bool closed = close(descriptor_) == 0;
    // Cleared even when close fails, so that Close never closes a number another thread may have
    // reused.
    descriptor_ = -1;
    if (!flushed) {
        errno = flushError;
    }
    return flushed && closed;
}

bool TemporaryFile::Commit(const std::string& target, bool replace) {
    int renamed = -1;
#if defined(RENAME_NOREPLACE)
    if (!replace) {
        renamed = renameat2(folder_, name_.c_str(), folder_, target.c_str(), RENAME_NOREPLACE);
        // File systems without the flag refuse it; they get a plain rename.
        if (renamed != 0 && errno != EINVAL && errno != ENOSYS) {
            return false;
        }
    }
#endif
    if (renamed != 0 && renameat(folder_, name_.c_str(), folder_, target.c_str()) != 0) {
        return false;
    }
    // A failed rename returns before this, leaving name_ set so that Remove still deletes the
    // file.
    name_.clear();
    registration_.reset();
    return true;
}

void TemporaryFile::Keep() {
    Close();
    name_.clear();
    registration_.reset();
}

void TemporaryFile::Remove() {
    Close();
    if (!name_.empty()) {
        // Unlinked while still registered, so a signal arriving in between still finds it covered.
        unlinkat(folder_, name_.c_str(), 0);
        name_.clear();
    }
    registration_.reset();
}

void TemporaryFile::Close() {
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
}
