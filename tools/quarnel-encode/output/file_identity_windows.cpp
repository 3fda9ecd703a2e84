#include <filesystem>
#include <system_error>

#include "file_io.h"
#include "output/file_identity.h"

namespace {

namespace fs = std::filesystem;

// The same text for every spelling of one file that can be told without creating it: absolute,
// "." and ".." resolved, symbolic links in the existing part followed, case folded.
std::string PathKey(const std::string& path) {
    std::error_code error;
    // Absolute first: weakly_canonical leaves a relative path relative when its first part does
    // not exist ("sub/../a.jpg" without "sub"), and would then differ from "./a.jpg".
    fs::path resolved = fs::absolute(FileSystemPath(path), error);
    if (error) {
        resolved = FileSystemPath(path);
    }
    const fs::path canonical = fs::weakly_canonical(resolved, error);
    resolved = error ? resolved.lexically_normal() : canonical;
    // UTF-8, as the tool's names are: the ANSI code page would lose what it cannot hold.
    const std::u8string generic = resolved.generic_u8string();
    std::string key(generic.begin(), generic.end());
    for (char& character : key) {
        if (character >= 'A' && character <= 'Z') {
            character = static_cast<char>(character - 'A' + 'a');
        }
    }
    return key;
}

}  // namespace

std::string InputFileKey(const std::string& path) {
    return PathKey(path);
}

std::string OutputFileKey(const std::string& path) {
    return PathKey(path);
}

std::string StreamFileKey(std::FILE*) {
    return {};  // a redirected stream's file has no name to compare here
}
