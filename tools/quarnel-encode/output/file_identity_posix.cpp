#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <filesystem>
#include <system_error>

#include "output/file_identity.h"
#include "output/output_location.h"

namespace {

std::string IdentityKey(const struct stat& status) {
    return "file:" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// For a path that cannot be looked at: its absolute spelling, "." and ".." removed.
std::string SpellingKey(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return "path:" + (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// The key of the entry `path` names that does not exist yet: the folder that would hold it,
// as the kernel spells it after every link, and the name in it.
std::string NewEntryKey(const OutputLocation& location, const std::string& path) {
    char folder[PATH_MAX];
    const std::string descriptorLink = "/proc/self/fd/" + std::to_string(location.folder);
    const ssize_t length = readlink(descriptorLink.c_str(), folder, sizeof folder);
    if (length <= 0 || static_cast<size_t>(length) == sizeof folder) {
        return SpellingKey(path);
    }
    const std::string folderPath(folder, static_cast<size_t>(length));
    return "path:" + (folderPath == "/" ? "" : folderPath) + "/" + location.name;
}

}  // namespace

std::string InputFileKey(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? IdentityKey(status) : OutputFileKey(path);
}

std::string OutputFileKey(const std::string& path) {
    OutputLocation location;
    std::string error;
    if (!ResolveOutputLocation(path, location, error)) {
        return SpellingKey(path);
    }
    if (location.exists) {
        return S_ISREG(location.status.st_mode) ? IdentityKey(location.status) : std::string();
    }
    return NewEntryKey(location, path);
}

std::string StreamFileKey(std::FILE* stream) {
    struct stat status {};
    if (stream == nullptr || fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    return IdentityKey(status);
}
