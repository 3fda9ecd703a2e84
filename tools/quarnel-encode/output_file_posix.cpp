// WriteOutputFile on POSIX systems.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "file_io.h"
#include "output_file_shared.h"

namespace {

// Writes all of `bytes` to `descriptor`, going on after short writes and interruptions.
bool WriteAll(int descriptor, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file that writing `path` reaches: every symbolic link followed, a relative link read
// against the folder that holds it. A link that points nowhere gives the path it names, which
// is then created, as writing through it would. Fails (ELOOP) on a chain longer than the
// system's own limit.
bool FollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length < 0 || static_cast<size_t>(length) == sizeof link) {
            if (length >= 0) {
                errno = ENAMETOOLONG;
            }
            return false;
        }
        const std::string linkText(link, static_cast<size_t>(length));
        target = linkText.front() == '/' ? linkText : FolderOf(target) + "/" + linkText;
    }
    errno = ELOOP;
    return false;
}

// Writes a character device, FIFO or socket where it is: opened without O_CREAT or O_TRUNC, so
// nothing is made, cut or removed.
bool WriteInPlace(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error = SystemError(path, "open");
        return false;
    }
    const bool written = WriteAll(descriptor, bytes);
    const int writeError = errno;
    const bool closed = close(descriptor) == 0;
    if (!written || !closed) {
        errno = written ? errno : writeError;
        error = SystemError(path, "write");
        return false;
    }
    return true;
}

// Writes a new file beside `target` and renames it over `target`. `existing` is the status of
// the file replaced, or null when there is none.
bool WriteReplacing(const std::string& target, const std::string& path,
                    const struct stat* existing, std::span<const uint8_t> bytes,
                    std::string& error) {
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = TemporaryNameBeside(target, "/", uint64_t(getpid()) << 32);
        // 0666 less the umask for a new file, as any program's output gets.
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        error = SystemError(path, "create a temporary file beside");
        return false;
    }
    // Each step runs only while the ones before succeeded; `errno` then names the first failure.
    bool ok = WriteAll(descriptor, bytes);
    if (ok && existing != nullptr) {
        // The replaced file's owner is kept where the system allows it (a user may not give a
        // file away); its permission bits are always kept.
        if (fchown(descriptor, existing->st_uid, existing->st_gid) != 0) {
            errno = 0;
        }
        ok = fchmod(descriptor, existing->st_mode & 07777) == 0;
    }
    ok = ok && fsync(descriptor) == 0;
    const int firstError = errno;
    const bool closed = close(descriptor) == 0;
    if (ok && !closed) {
        ok = false;
    } else {
        errno = firstError;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
    }
    if (!ok) {
        error = SystemError(path, "write");
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::FILE* standardOutput,
                     std::span<const uint8_t> bytes, std::string& error) {
    if (path == "-") {
        return WriteStandardOutput(standardOutput, bytes, error);
    }
    // A device or FIFO, reached directly or through links (/dev/stdout is a link to the
    // process's descriptor), is written where it is.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            error = SystemError(path, "write");
            return false;
        }
        // Nothing there yet, or a link that points nowhere: the file it names is created.
        std::string target;
        if (!FollowLinks(path, target)) {
            error = SystemError(path, "follow the symbolic link");
            return false;
        }
        return WriteReplacing(target, path, nullptr, bytes, error);
    }
    if (S_ISDIR(status.st_mode)) {
        error = "cannot write '" + path + "': it is a folder";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        return WriteInPlace(path, bytes, error);
    }
    // A regular file, perhaps behind links: the links stay, the file at their end is replaced.
    std::string target;
    if (!FollowLinks(path, target)) {
        error = SystemError(path, "follow the symbolic link");
        return false;
    }
    return WriteReplacing(target, path, &status, bytes, error);
}
