// The Windows side of Tidewell: the program entry and the platform seam, with
// the system directory and the current directory, the ANSI registry functions
// under HKEY_LOCAL_MACHINE and the echo lines. The commands' child processes
// are started in interpreter_windows.cpp.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform.h"
#include "removal_run.h"

namespace tidewell {

namespace {

// The calling thread's last error; never 0, so that a failure is never read
// as success even when the failing call left no code behind.
long LastErrorOf() {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? static_cast<long>(error) : ERROR_GEN_FAILURE;
}

}  // namespace

std::uint32_t QuerySystemDirectory(char* buffer, std::uint32_t size, long* error) {
    const UINT length = GetSystemDirectoryA(buffer, size);
    if (length == 0) {
        *error = LastErrorOf();
    }
    return length;
}

long SetCurrentDirectoryPath(const char* directory) {
    return SetCurrentDirectoryA(directory) ? ERROR_SUCCESS : LastErrorOf();
}

long OpenLocalMachineKey(const char* path, std::uint32_t options, std::uint32_t access,
                         RegistryKey* key) {
    HKEY opened = nullptr;
    const LSTATUS result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, options, access, &opened);
    *key = opened;
    return result;
}

long EnumerateSubkey(RegistryKey key, std::uint32_t index, char* name, std::uint32_t* nameLength) {
    DWORD length = *nameLength;
    const LSTATUS result = RegEnumKeyExA(static_cast<HKEY>(key), index, name, &length, nullptr,
                                         nullptr, nullptr, nullptr);
    *nameLength = length;
    return result;
}

long GetLocalMachineValue(const char* keyPath, const char* valueName, std::uint32_t flags,
                          char* buffer, std::uint32_t* size) {
    DWORD byteCount = *size;
    const LSTATUS result =
        RegGetValueA(HKEY_LOCAL_MACHINE, keyPath, valueName, flags, nullptr, buffer, &byteCount);
    *size = byteCount;
    return result;
}

long CloseRegistryKey(RegistryKey key) {
    return RegCloseKey(static_cast<HKEY>(key));
}

void WriteEchoLine(std::string_view text) {
    // Standard output is in binary mode (see main): the bytes go out as they
    // are, each line ended by exactly one line feed.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void WriteErrorLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace tidewell

// Takes no arguments and reads no input. The exit code is 0, or 1 when the
// system directory could not be made current and nothing was run.
int main() {
    // Echo lines are raw bytes in the ANSI code page, each ended by a single
    // line feed; text mode would turn every line feed into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    return tidewell::RunRemoval();
}
