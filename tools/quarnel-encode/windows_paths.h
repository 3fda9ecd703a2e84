// Windows names for the tool's UTF-8 paths, and Windows errors in words (Windows only).
//
// Every file is opened, created, replaced and listed through the wide (UTF-16) functions, so a
// name outside the ANSI code page reaches the file system as it is, and none is ever mapped
// to a look-alike. A path too long for the MAX_PATH functions gets the long-path prefix
// ("\\?\C:\..." or "\\?\UNC\server\share\..."), which lifts the limit to the system's own.
#pragma once

#include <string>

// The UTF-16 form of `path` for the wide functions: its absolute form with the long-path prefix
// when it is too long without it, else as given. Empty when `path` is not valid UTF-8.
std::wstring WidePath(const std::string& path);

// The UTF-8 form of a UTF-16 text from Windows; lone surrogates, which UTF-8 cannot hold, come
// out as U+FFFD (only in names shown to the user: every name used is taken from UTF-8).
std::string Utf8Text(const std::wstring& text);

// "cannot ACTION 'PATH': " and the system's words for the Win32 error `code` (FormatMessage),
// with the number only when the system has no words for it.
std::string WindowsError(const std::string& path, const char* action, unsigned long code);
