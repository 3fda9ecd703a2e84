// Messages and folders shared by the tool's file reading and writing.
#pragma once

#include <cstdint>
#include <string>

// The text of the C library's last error (errno) in the form the tool's messages use:
// "cannot ACTION 'PATH': REASON".
std::string SystemError(const std::string& path, const char* action);

// Creates the folder `path` and any missing parents unless it is a folder already. Fails with
// the reason in `error` if it cannot be created or is not a folder.
bool EnsureDirectory(const std::string& path, std::string& error);
