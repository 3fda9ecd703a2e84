/*
 * Builds the tool's system error messages, makes sure an output folder exists, and converts
 * between path strings and std::filesystem paths. EnsureDirectory goes through FileSystemPath for
 * both its check and its creation, so both name the same folder.
 */
#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

std::string SystemError(const std::string& path, const char* action) {
    return "cannot " + std::string(action) + " '" + path + "': " + std::strerror(errno);
}

bool EnsureDirectory(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code systemError;
    const fs::file_status status = fs::status(FileSystemPath(path), systemError);
    if (fs::is_directory(status)) {
        return true;
    }
    if (fs::exists(status)) {
        error = "the output folder '" + path + "' exists but is not a folder";
        return false;
    }
    // A missing folder may have left its own error in systemError; this call sets or clears it
    // anew, so the test below sees the creation's outcome alone.
    fs::create_directories(FileSystemPath(path), systemError);
    if (systemError) {
        error = "cannot create the output folder '" + path + "': " + systemError.message();
        return false;
    }
    return true;
}

std::filesystem::path FileSystemPath(const std::string& path) {
#if defined(_WIN32)
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
    return std::filesystem::path(path);
#endif
}

std::string PathText(const std::filesystem::path& path) {
#if defined(_WIN32)
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}
