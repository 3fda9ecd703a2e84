// The platform seam of Tidewell: the few operating-system calls the removal
// run makes. platform_windows.cpp implements them with the ANSI registry
// functions, interpreter_windows.cpp starts the commands' child processes; the
// unit tests link in-memory doubles instead, so the scan, the phases and the
// listing parser run on Linux.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tidewell {

// Win32 error codes the removal run looks at.
inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorGenFailure = 31;
inline constexpr long kErrorInsufficientBuffer = 122;
inline constexpr long kErrorMoreData = 234;
inline constexpr long kErrorNoMoreItems = 259;

// MAX_PATH: the buffer size most paths fit, NUL included.
inline constexpr std::uint32_t kMaxPath = 260;

// Registry constants, as the Win32 headers define them.
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;
inline constexpr std::uint32_t kRestrictToRegSz = 0x00000002;  // RRF_RT_REG_SZ

// GetSystemDirectoryA(buffer, size): copies the path of the Windows system
// directory (C:\Windows\System32 on a usual installation) and its NUL into
// buffer and returns the path's length; when the path and its NUL do not fit
// in size bytes, returns the size they need; returns 0 on failure, with the
// Win32 error code of the failure in *error.
std::uint32_t QuerySystemDirectory(char* buffer, std::uint32_t size, long* error);

// SetCurrentDirectoryA(directory): 0, or the Win32 error code of the failure.
long SetCurrentDirectoryPath(const char* directory);

// An open registry key; null when none is open.
using RegistryKey = void*;

// RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, options, access, key).
long OpenLocalMachineKey(const char* path, std::uint32_t options, std::uint32_t access,
                         RegistryKey* key);

// RegEnumKeyExA(key, index, name, nameLength, nullptr, nullptr, nullptr, nullptr).
// nameLength: in, the buffer size in characters; out, the name's length.
long EnumerateSubkey(RegistryKey key, std::uint32_t index, char* name, std::uint32_t* nameLength);

// RegGetValueA(HKEY_LOCAL_MACHINE, keyPath, valueName, flags, nullptr, buffer, size).
// size: in, the buffer size in bytes; out, the bytes stored or needed.
long GetLocalMachineValue(const char* keyPath, const char* valueName, std::uint32_t flags,
                          char* buffer, std::uint32_t* size);

// RegCloseKey(key).
long CloseRegistryKey(RegistryKey key);

// Runs commandLine in a child "<system directory>\cmd.exe" /d /s /c, its
// program named by its full path in the system directory and with the
// system's PATH and PATHEXT (interpreter_command.h); the child shares
// Tidewell's console and standard handles. Waits for it and returns its exit
// code, or -1 when cmd.exe cannot be started.
int RunCommand(const char* commandLine);

// Starts commandLine as RunCommand does, but with its standard output on a
// pipe read in text mode, as _popen(commandLine, "r") delivered it: CR LF
// reads as LF and a CTRL+Z byte ends the text. Null when cmd.exe cannot be
// started.
struct CommandPipe;
CommandPipe* OpenCommandPipe(const char* commandLine);

// fgets on the pipe: reads one line of at most bufferSize - 1 bytes and
// terminates it with NUL; false at end of file or on a read error.
bool ReadPipeLine(CommandPipe* pipe, char* buffer, int bufferSize);

// Closes the pipe, waits for the child to end and returns its exit code, or -1
// when the wait fails.
int CloseCommandPipe(CommandPipe* pipe);

// Writes text and one line feed to standard output as raw bytes, then
// flushes, so the line is out before the next child writes to the console.
void WriteEchoLine(std::string_view text);

// Writes text and one line feed to standard error, then flushes.
void WriteErrorLine(std::string_view text);

}  // namespace tidewell
