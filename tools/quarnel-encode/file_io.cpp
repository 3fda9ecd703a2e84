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
    const fs::file_status status = fs::status(fs::path(path), systemError);
    if (fs::is_directory(status)) {
        return true;
    }
    if (fs::exists(status)) {
        error = "the output folder '" + path + "' exists but is not a folder";
        return false;
    }
    fs::create_directories(fs::path(path), systemError);
    if (systemError) {
        error = "cannot create the output folder '" + path + "': " + systemError.message();
        return false;
    }
    return true;
}
