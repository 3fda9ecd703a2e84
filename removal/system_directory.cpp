#include "system_directory.h"

#include <cstdint>

#include "platform.h"

namespace tidewell {

long GetSystemDirectoryPath(std::string& directory) {
    directory.assign(kMaxPath, '\0');
    // A path longer than the buffer makes the query answer the size it needs,
    // NUL included: one more call with that size. A path that has grown again
    // by then is a failure rather than a third try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        long error = kErrorSuccess;
        const std::uint32_t length = QuerySystemDirectory(
            directory.data(), static_cast<std::uint32_t>(directory.size()), &error);
        if (length == 0) {
            // A failure is never read as success, nor as an empty path.
            directory.clear();
            return error != kErrorSuccess ? error : kErrorGenFailure;
        }
        if (length < directory.size()) {
            directory.resize(length);
            return kErrorSuccess;
        }
        directory.assign(length, '\0');
    }
    directory.clear();
    return kErrorInsufficientBuffer;
}

bool EnterSystemDirectory() {
    std::string directory;
    if (const long error = GetSystemDirectoryPath(directory); error != kErrorSuccess) {
        WriteErrorLine("Tidewell: cannot find the Windows system directory (error " +
                       std::to_string(error) + "); nothing was run");
        return false;
    }
    if (const long error = SetCurrentDirectoryPath(directory.c_str()); error != kErrorSuccess) {
        WriteErrorLine("Tidewell: cannot make the system directory " + directory +
                       " the current directory (error " + std::to_string(error) +
                       "); nothing was run");
        return false;
    }
    return true;
}

}  // namespace tidewell
