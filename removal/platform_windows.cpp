// Everything of Tidewell that is Windows-specific: the program entry and the
// platform seam, with the ANSI registry functions under HKEY_LOCAL_MACHINE and
// the C runtime's system and _popen, which start the command interpreter
// named by COMSPEC.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform.h"
#include "removal_run.h"

namespace tidewell {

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

int RunCommand(const char* commandLine) {
    return std::system(commandLine);
}

CommandPipe* OpenCommandPipe(const char* commandLine) {
    return reinterpret_cast<CommandPipe*>(_popen(commandLine, "r"));
}

bool ReadPipeLine(CommandPipe* pipe, char* buffer, int bufferSize) {
    return std::fgets(buffer, bufferSize, reinterpret_cast<FILE*>(pipe)) != nullptr;
}

int CloseCommandPipe(CommandPipe* pipe) {
    return _pclose(reinterpret_cast<FILE*>(pipe));
}

void WriteEchoLine(std::string_view text) {
    // Standard output is in binary mode (see main): the bytes go out as they
    // are, each line ended by exactly one line feed.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace tidewell

// Takes no arguments and reads no input; the exit code is always 0.
int main() {
    // Echo lines are raw bytes in the ANSI code page, each ended by a single
    // line feed; text mode would turn every line feed into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    return tidewell::RunRemoval();
}
