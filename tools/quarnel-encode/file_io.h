// Messages and folders shared by the tool's file reading and writing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The text of the C library's last error (errno) in the form the tool's messages use:
// "cannot ACTION 'PATH': REASON".
std::string SystemError(const std::string& path, const char* action);

// Creates the folder `path` and any missing parents unless it is a folder already. Fails with
// the reason in `error` if it cannot be created or is not a folder.
bool EnsureDirectory(const std::string& path, std::string& error);

// The std::filesystem path of one of the tool's names, and back. The tool's names are UTF-8 on
// Windows (converted from the UTF-16 command line), which the path takes as UTF-8 rather than
// through the ANSI code page; elsewhere they are the system's bytes, kept as they are.
std::filesystem::path FileSystemPath(const std::string& path);
std::string PathText(const std::filesystem::path& path);
