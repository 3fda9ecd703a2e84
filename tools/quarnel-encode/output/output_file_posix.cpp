// WriteOutputFile on POSIX systems.
#include "output/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "file_io.h"
#include "output/output_file_shared.h"
#include "output/output_location.h"
#include "output/signal_cleanup.h"
#include "output/temporary_file.h"

namespace {

constexpr mode_t kPrivilegeBits = S_ISUID | S_ISGID;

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

// Copies what is left of `source` to `target`, from both descriptors' current offsets.
bool CopyRest(int source, int target) {
    std::vector<uint8_t> buffer(size_t{1} << 18);
    while (true) {
        const ssize_t got = read(source, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        if (!WriteAll(target, {buffer.data(), static_cast<size_t>(got)})) {
            return false;
        }
    }
}

// Replaces the whole contents of `descriptor` by the `length` bytes of `staged`.
bool Overwrite(int descriptor, int staged, uint64_t length) {
    return lseek(descriptor, 0, SEEK_SET) == 0 && lseek(staged, 0, SEEK_SET) == 0 &&
           CopyRest(staged, descriptor) && ftruncate(descriptor, static_cast<off_t>(length)) == 0;
}

// A writer of the stream's pieces to `descriptor`, counting them into `length`; a failed write
// names `path`.
StreamWriter DescriptorWriter(int descriptor, const std::string& path, uint64_t& length) {
    return [descriptor, &path, &length](std::span<const uint8_t> piece, std::string& error) {
        if (!WriteAll(descriptor, piece)) {
            error = SystemError(path, "write");
            return false;
        }
        length += piece.size();
        return true;
    };
}

// The mode a newly created file gets: 0666 less the process's umask, read once (the umask can
// only be read by setting it; every file the tool creates meanwhile is made 0600, which no
// umask changes).
mode_t NewFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return 0666 & ~mask;
    }();
    return mode;
}

bool SameFile(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// True if the user may write the existing file `name` in `folder`. Root may write anything,
// but a file without a single write bit was made read-only on purpose and counts as such.
bool UserMayWrite(int folder, const std::string& name, const struct stat& status) {
    if (geteuid() == 0) {
        return (status.st_mode & 0222) != 0;
    }
    return faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0;
}

// Opens the existing entry of `location` with `flags` and checks that it is still the file
// that was resolved (nothing swapped in since). Returns the descriptor, or -1 with `error` set.
int OpenResolvedFile(const OutputLocation& location, int flags, const std::string& path,
                     const char* action, std::string& error) {
    const int descriptor = openat(location.folder, location.name.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0) {
        error = SystemError(path, action);
        return -1;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !SameFile(status, location.status)) {
        close(descriptor);
        error = "cannot write '" + path + "': it changed while it was opened";
        return -1;
    }
    return descriptor;
}

// Gives the temporary file `descriptor` the owner and group of the file it replaces, unless it
// has them already; false if the system does not allow it.
bool TakeOwnership(int descriptor, const struct stat& existing) {
    struct stat own {};
    if (fstat(descriptor, &own) != 0) {
        return false;
    }
    if (own.st_uid == existing.st_uid && own.st_gid == existing.st_gid) {
        return true;
    }
    return fchown(descriptor, existing.st_uid, existing.st_gid) == 0;
}

// Copies every extended attribute of `source` to `target`, except file capabilities, which
// like setuid bits grant privileges and never belong on a JPEG. False if any cannot be copied.
bool CopyExtendedAttributes(int source, int target) {
    const ssize_t listSize = flistxattr(source, nullptr, 0);
    if (listSize < 0) {
        return errno == ENOTSUP;
    }
    std::vector<char> names(static_cast<size_t>(listSize));
    const ssize_t listed = flistxattr(source, names.data(), names.size());
    if (listed < 0) {
        return false;
    }
    std::vector<char> value;
    for (size_t at = 0; at < static_cast<size_t>(listed);) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (name == "security.capability") {
            continue;
        }
        const ssize_t size = fgetxattr(source, name.c_str(), nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(static_cast<size_t>(size));
        const ssize_t got = fgetxattr(source, name.c_str(), value.data(), value.size());
        if (got < 0 || fsetxattr(target, name.c_str(), value.data(), size_t(got), 0) != 0) {
            return false;
        }
    }
    return true;
}

// Writes a character device, FIFO or socket where it is, as the pieces come: opened without
// O_CREAT or O_TRUNC, so nothing is made, cut or removed.
bool WriteDevice(const OutputLocation& location, const std::string& path,
                 const StreamProducer& produce, std::string& error) {
    const int flags = O_WRONLY | O_NOCTTY | (location.throughKernelLink ? 0 : O_NOFOLLOW);
    const int descriptor = OpenResolvedFile(location, flags, path, "open", error);
    if (descriptor < 0) {
        return false;
    }
    uint64_t length = 0;
    const bool written = produce(DescriptorWriter(descriptor, path, length), error);
    const int writeError = errno;
    const bool closed = close(descriptor) == 0;
    if (written && !closed) {
        error = SystemError(path, "write");
        return false;
    }
    errno = writeError;
    return written;
}

// Writes the stream into a new temporary file beside the output; `length` is its length.
bool StageStream(const OutputLocation& location, const std::string& path,
                 const StreamProducer& produce, TemporaryFile& staged, uint64_t& length,
                 std::string& error) {
    if (!staged.Create(location.folder, location.name)) {
        error = SystemError(path, "create a temporary file beside");
        return false;
    }
    length = 0;
    return produce(DescriptorWriter(staged.Descriptor(), path, length), error);
}

// Renames the complete temporary file `staged` into place. `existing` is the file it replaces,
// open for reading, or null. Returns false with `fallBack` set when the new file cannot carry
// the old one's owner, group or attributes, and nothing was changed.
bool CommitByRename(const OutputLocation& location, const std::string& path,
                    TemporaryFile& staged, std::optional<int> existing, bool& fallBack,
                    std::string& error) {
    fallBack = false;
    const int descriptor = staged.Descriptor();
    if (existing && (!TakeOwnership(descriptor, location.status) ||
                     !CopyExtendedAttributes(*existing, descriptor))) {
        fallBack = true;
        return false;
    }
    // Its final mode only now that it is complete: the replaced file's, or a new file's.
    const mode_t mode =
        existing ? (location.status.st_mode & 07777 & ~kPrivilegeBits) : NewFileMode();
    if (fchmod(descriptor, mode) != 0 || !staged.Finish()) {
        error = SystemError(path, "write");
        return false;
    }
    if (!staged.Commit(location.name, existing.has_value())) {
        error = errno == EEXIST ? "cannot write '" + path +
                                      "': a file of that name appeared while it was written; "
                                      "it is left as it is"
                                : SystemError(path, "write");
        return false;
    }
    return true;
}

// True if `folder` is world-writable and sticky (/tmp), where any user may make entries.
bool IsSharedStickyFolder(int folder) {
    struct stat status {};
    return fstat(folder, &status) == 0 && (status.st_mode & S_ISVTX) != 0 &&
           (status.st_mode & S_IWOTH) != 0;
}

// Rewrites the existing file `existing` in place from the `length` bytes of `staged`, keeping
// its inode and so its links, owner, group and attributes. Its old contents go to the backup
// NAME.quarnel-backup beside it first; a failed rewrite puts them back, and the backup is
// removed only once the new contents are flushed. An exclusive advisory lock on the file for
// the whole rewrite makes a second run rewriting it at the same time wait for this one, so
// that the file ends up with one run's stream, never a mixture.
bool WriteInPlace(const OutputLocation& location, const std::string& path, int staged,
                  uint64_t length, int existing, std::string& error) {
    while (flock(existing, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = SystemError(path, "lock");
            return false;
        }
    }
    TemporaryFile backup;
    if (!backup.CreateNamed(location.folder, BackupNameOf(location.name))) {
        error = errno == EEXIST ? InterruptedRewriteMessage(path, location.name) + "; '" + path +
                                      "' is not rewritten until it is gone"
                                : SystemError(path, "create a backup file beside");
        return false;
    }
    if (lseek(existing, 0, SEEK_SET) != 0 || !CopyRest(existing, backup.Descriptor()) ||
        fsync(backup.Descriptor()) != 0) {
        error = SystemError(path, "back up the old contents of");
        return false;
    }
    const int target = OpenResolvedFile(location, O_WRONLY | O_NOFOLLOW, path, "open", error);
    if (target < 0) {
        return false;
    }
    const struct stat& status = location.status;
    bool written = false;
    bool restored = false;
    int writeError = 0;  // errno of the failed rewrite
    {
        // From the first byte written until the file is whole again, a signal must wait.
        const DeferredSignals holdSignals;
        written = Overwrite(target, staged, length) && fsync(target) == 0;
        writeError = errno;
        if (written && (status.st_mode & kPrivilegeBits) != 0) {
            // Writing clears them for everyone but root and the owner; they never stay.
            fchmod(target, status.st_mode & 07777 & ~kPrivilegeBits);
        }
        if (!written) {
            restored = lseek(backup.Descriptor(), 0, SEEK_SET) == 0 &&
                       lseek(target, 0, SEEK_SET) == 0 && CopyRest(backup.Descriptor(), target) &&
                       ftruncate(target, status.st_size) == 0 && fsync(target) == 0;
        }
    }
    const bool closed = close(target) == 0;
    if (written && closed) {
        return true;
    }
    if (!written) {
        errno = writeError;
    }
    error = SystemError(path, "write");
    if (!written && !restored) {
        // The backup lies beside the file the path leads to, which a link may put elsewhere.
        error += "; its old contents are kept beside it in '" + backup.Name() + "'";
        backup.Keep();
    }
    return false;
}

bool WriteRegularFile(const OutputLocation& location, const std::string& path,
                      const StreamProducer& produce, ExistingOutput rule, std::string& error) {
    if (rule == ExistingOutput::kKeep) {
        error = "'" + path + "' exists and is not replaced (--no-clobber)";
        return false;
    }
    if (rule == ExistingOutput::kReplaceIfWritable &&
        !UserMayWrite(location.folder, location.name, location.status)) {
        error = "'" + path + "' is read-only and is not replaced (--force replaces it)";
        return false;
    }
    const bool multiplyLinked = location.status.st_nlink > 1;
    if (multiplyLinked && IsSharedStickyFolder(location.folder)) {
        // Whoever made the entry could have linked any file of the user's to it (where the
        // kernel's protected_hardlinks is off), and its owner shows nothing of who did. Refused
        // before anything is encoded.
        error = "cannot write '" + path +
                "': it has other hard links and lies in a shared sticky folder, where another "
                "user may have linked it; it is not rewritten through the link";
        return false;
    }
    const int existing = OpenResolvedFile(location, O_RDONLY | O_NOFOLLOW, path, "read", error);
    if (existing < 0) {
        return false;
    }
    TemporaryFile staged;
    uint64_t length = 0;
    bool written = StageStream(location, path, produce, staged, length, error);
    if (written) {
        bool fallBack = multiplyLinked;
        if (!fallBack) {
            written = CommitByRename(location, path, staged, existing, fallBack, error);
        }
        if (fallBack) {
            written = WriteInPlace(location, path, staged.Descriptor(), length, existing, error);
        }
    }
    close(existing);
    return written;
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::FILE* standardOutput,
                     const StreamProducer& produce, std::string& error, ExistingOutput existing) {
    if (path == "-") {
        return WriteStandardOutput(standardOutput, produce, error);
    }
    OutputLocation location;
    if (!ResolveOutputLocation(path, location, error)) {
        return false;
    }
    if (!location.exists) {
        TemporaryFile staged;
        uint64_t length = 0;
        bool fallBack = false;
        return StageStream(location, path, produce, staged, length, error) &&
               CommitByRename(location, path, staged, std::nullopt, fallBack, error);
    }
    if (S_ISDIR(location.status.st_mode)) {
        error = "cannot write '" + path + "': it is a folder";
        return false;
    }
    if (!S_ISREG(location.status.st_mode)) {
        return WriteDevice(location, path, produce, error);
    }
    return WriteRegularFile(location, path, produce, existing, error);
}

std::string InterruptedRewriteNotice(const std::string& path) {
    OutputLocation location;
    std::string error;
    struct stat status {};
    if (path == "-" || !ResolveOutputLocation(path, location, error) || !location.exists ||
        fstatat(location.folder, BackupNameOf(location.name).c_str(), &status,
                AT_SYMLINK_NOFOLLOW) != 0) {
        return {};
    }
    return InterruptedRewriteMessage(path, location.name);
}

bool OutputFileExists(const std::string& path) {
    OutputLocation location;
    std::string error;
    return path != "-" && ResolveOutputLocation(path, location, error) && location.exists &&
           S_ISREG(location.status.st_mode);
}

std::string OutputRulesText() {
    return R"(An output file is written under a temporary name in its folder, readable by
you alone, flushed to the disk and renamed into place only once it is
complete, so a failure leaves an existing file as it was; a file that appears
under the output's name meanwhile is left alone. A replaced file keeps its
owner, group, permission bits and extended attributes; when a new file could
not carry them (a second hard link, an owner or group you cannot give it), the
old file is rewritten in place, locked against a second run doing the same,
its old contents kept in NAME.quarnel-backup beside it until the new ones are
on the disk. If a run is killed in the middle of such a rewrite, the next run
that writes that output says that the backup is there. setuid and setgid bits
are dropped. A read-only output is not replaced without --force. A symbolic
link stays a link: the file it points to is replaced, except that in a
world-writable sticky folder (/tmp) only links of yours or of the folder's
owner are followed, and a file with several hard links is not rewritten
through them. A device or FIFO (such as /dev/null) is written in place and
never removed. Ctrl-C, SIGTERM, SIGHUP, SIGPIPE and SIGXCPU (ulimit -t)
remove the temporary files before the program ends; a file that passes a
file-size limit (ulimit -f) fails alone and the other files are written.
)";
}
