#include "output/output_location.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>

#include "file_io.h"

namespace {

#if defined(O_PATH)
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// The kernel's limit on the links one path may pass through.
constexpr int kMaxLinks = 40;
constexpr long kProcSuperMagic = 0x9fa0;

// The names of `path` in order, ready to be walked front to back. A trailing '/' asks for a
// folder: it becomes a final ".", which then resolves to the folder itself.
void AppendNames(const std::string& path, std::deque<std::string>& names, bool atFront) {
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            parts.emplace_back(path, start, end - start);
        }
        start = end + 1;
    }
    if (!path.empty() && path.back() == '/') {
        parts.emplace_back(".");
    }
    if (atFront) {
        names.insert(names.begin(), parts.begin(), parts.end());
    } else {
        names.insert(names.end(), parts.begin(), parts.end());
    }
}

bool ReadLinkAt(int folder, const std::string& name, std::string& text) {
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(folder, name.c_str(), buffer, sizeof buffer);
    if (length < 0) {
        return false;
    }
    if (static_cast<size_t>(length) == sizeof buffer) {
        errno = ENAMETOOLONG;
        return false;
    }
    text.assign(buffer, static_cast<size_t>(length));
    return true;
}

// The rule of protected_symlinks: in a world-writable sticky folder, only links of the folder's
// owner or of the user who follows them are followed.
bool MayFollow(const struct stat& folder, const struct stat& link) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == folder.st_uid || link.st_uid == geteuid();
}

bool IsProcFileSystem(int folder) {
    struct statfs system {};
    return fstatfs(folder, &system) == 0 && static_cast<long>(system.f_type) == kProcSuperMagic;
}

// True for a link of /proc whose text names nothing ("pipe:[123]", "socket:[45]"): only the
// kernel can follow it. Other links there (/proc/self -> "1234") are followed as usual.
bool IsKernelLink(int folder, const std::string& text) {
    struct stat status {};
    return !text.empty() && text.front() != '/' && IsProcFileSystem(folder) &&
           fstatat(folder, text.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0;
}

// Replaces the descriptor `folder` by a new one (closing the old); false if `next` failed.
bool MoveTo(int& folder, int next) {
    if (next < 0) {
        return false;
    }
    close(folder);
    folder = next;
    return true;
}

}  // namespace

OutputLocation::~OutputLocation() {
    if (folder >= 0) {
        close(folder);
    }
}

bool ResolveOutputLocation(const std::string& path, OutputLocation& location, std::string& error) {
    if (path.empty()) {
        errno = ENOENT;
        error = SystemError(path, "write");
        return false;
    }
    std::deque<std::string> names;
    AppendNames(path, names, false);
    int& folder = location.folder;
    if (!MoveTo(folder, open(path.front() == '/' ? "/" : ".", kFolderOpenFlags))) {
        error = SystemError(path, "write");
        return false;
    }
    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        if (name == "." && !last) {
            continue;
        }
        struct stat status {};
        if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                location.name = name;
                location.exists = false;
                return true;
            }
            error = SystemError(path, "write");
            return false;
        }
        if (S_ISLNK(status.st_mode)) {
            struct stat folderStatus {};
            if (++links > kMaxLinks) {
                errno = ELOOP;
                error = SystemError(path, "write");
                return false;
            }
            if (fstat(folder, &folderStatus) != 0) {
                error = SystemError(path, "write");
                return false;
            }
            if (!MayFollow(folderStatus, status)) {
                error = "cannot write '" + path + "': the symbolic link '" + name +
                        "' is in a shared sticky folder and belongs to another user; it is not "
                        "followed";
                return false;
            }
            std::string text;
            if (!ReadLinkAt(folder, name, text)) {
                error = SystemError(path, "follow the symbolic link");
                return false;
            }
            if (IsKernelLink(folder, text)) {
                // Only the kernel can follow these; they lead to this process's own objects.
                if (!last || fstatat(folder, name.c_str(), &location.status, 0) != 0) {
                    error = SystemError(path, "write");
                    return false;
                }
                location.name = name;
                location.exists = true;
                location.throughKernelLink = true;
                return true;
            }
            if (text.empty()) {
                errno = ENOENT;
                error = SystemError(path, "follow the symbolic link");
                return false;
            }
            AppendNames(text, names, true);
            if (text.front() == '/' && !MoveTo(folder, open("/", kFolderOpenFlags))) {
                error = SystemError(path, "write");
                return false;
            }
            continue;
        }
        if (last) {
            location.name = name;
            location.exists = true;
            location.status = status;
            return true;
        }
        if (!S_ISDIR(status.st_mode)) {
            errno = ENOTDIR;
            error = SystemError(path, "write");
            return false;
        }
        if (!MoveTo(folder, openat(folder, name.c_str(), kFolderOpenFlags))) {
            error = SystemError(path, "write");
            return false;
        }
    }
    // Not reached: the last name always ends the walk, and every path has one.
    errno = ENOENT;
    error = SystemError(path, "write");
    return false;
}
