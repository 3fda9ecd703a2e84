// Tidewell's commands on Windows: each one runs in a child cmd.exe of the
// system directory, started by its full path with /d /s /c, on the command's
// program named by its full path, with the system's PATH and PATHEXT
// (interpreter_command.h says why). RunCommand waits for the child; the
// listing pipe reads the child's standard output the way _popen(..., "r")
// delivered it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "interpreter_command.h"
#include "platform.h"
#include "system_directory.h"

namespace tidewell {

// The listing child and the text-mode stream on the read end of its output pipe.
struct CommandPipe {
    FILE* stream;
    HANDLE process;
};

namespace {

// A directory a GetSystemDirectoryW-shaped query names, asked for with the
// size its first answer gives. Empty on failure.
std::wstring QueriedDirectory(UINT (*query)(LPWSTR, UINT)) {
    const UINT size = query(nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring directory(size, L'\0');
    const UINT length = query(directory.data(), size);
    if (length == 0 || length >= size) {
        return {};
    }
    directory.resize(length);
    return directory;
}

// Tidewell's environment with PATH and PATHEXT of the system. Empty when a
// directory or the environment cannot be had: then no command is started,
// rather than one with the user's search path.
std::wstring ChildEnvironment() {
    const std::wstring systemDirectory = QueriedDirectory(GetSystemDirectoryW);
    const std::wstring windowsDirectory = QueriedDirectory(GetSystemWindowsDirectoryW);
    if (systemDirectory.empty() || windowsDirectory.empty()) {
        return {};
    }
    wchar_t* environment = GetEnvironmentStringsW();
    if (environment == nullptr) {
        return {};
    }
    const std::wstring path =
        SystemSearchPath<wchar_t>(systemDirectory, windowsDirectory);
    std::wstring extensions;
    for (const char c : std::string_view(kSystemPathExtensions)) {
        extensions += static_cast<wchar_t>(c);
    }
    std::wstring block = SystemSearchEnvironment<wchar_t>(environment, path, extensions);
    FreeEnvironmentStringsW(environment);
    return block;
}

// Starts cmd.exe of the system directory on commandText, its program named by
// its full path, with the system's PATH and PATHEXT, the standard handles
// startup names (or Tidewell's own) and every inheritable handle.
// Returns the child's process handle, or null when cmd.exe cannot be started.
HANDLE StartInterpreter(const char* commandText, STARTUPINFOA& startup) {
    std::string systemDirectory;
    if (GetSystemDirectoryPath(systemDirectory) != kErrorSuccess) {
        return nullptr;
    }
    std::wstring environment = ChildEnvironment();
    if (environment.empty()) {
        return nullptr;
    }
    const std::string application = InterpreterPath(systemDirectory);
    // CreateProcessA may write into the command line it is given.
    std::string commandLine =
        InterpreterCommandLine(application, SystemProgramCommand(systemDirectory, commandText));
    // The echo lines so far must be out before the child writes to the same output.
    std::fflush(stdout);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup,
                        &child)) {
        return nullptr;
    }
    CloseHandle(child.hThread);
    return child.hProcess;
}

// Waits for the child to end and closes its handle. Returns its exit code, or
// -1 when the wait or the exit code cannot be had.
int WaitForExitCode(HANDLE process) {
    DWORD exitCode = 0;
    const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process, &exitCode);
    CloseHandle(process);
    return ended ? static_cast<int>(exitCode) : -1;
}

// The pipe's read end as a C runtime stream in text mode, which is what
// _popen(..., "r") gave: CR LF reads as LF, and a CTRL+Z byte ends the text.
// Null on failure, with the read end closed.
FILE* TextStreamOf(HANDLE readEnd) {
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(readEnd), _O_RDONLY | _O_TEXT);
    if (descriptor == -1) {
        CloseHandle(readEnd);
        return nullptr;
    }
    FILE* stream = _fdopen(descriptor, "rt");
    if (stream == nullptr) {
        _close(descriptor);
    }
    return stream;
}

}  // namespace

int RunCommand(const char* commandLine) {
    // No standard handles of its own: the child shares Tidewell's console and
    // standard handles, as system() gave them.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    const HANDLE process = StartInterpreter(commandLine, startup);
    return process != nullptr ? WaitForExitCode(process) : -1;
}

CommandPipe* OpenCommandPipe(const char* commandLine) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // Only the write end is inheritable. A read end held by the child would
    // keep the pipe open after Tidewell closed its own, and a child still
    // writing would then wait forever instead of failing.
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
        return nullptr;
    }
    if (!SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return nullptr;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const HANDLE process = StartInterpreter(commandLine, startup);
    // The read end reports end of file only once no write end is open: from
    // now on only the child and its own children hold one.
    CloseHandle(writeEnd);
    if (process == nullptr) {
        CloseHandle(readEnd);
        return nullptr;
    }
    FILE* stream = TextStreamOf(readEnd);
    if (stream == nullptr) {
        // Its output has nowhere to go now: the child fails to write and ends.
        WaitForExitCode(process);
        return nullptr;
    }
    return new CommandPipe{stream, process};
}

bool ReadPipeLine(CommandPipe* pipe, char* buffer, int bufferSize) {
    return std::fgets(buffer, bufferSize, pipe->stream) != nullptr;
}

int CloseCommandPipe(CommandPipe* pipe) {
    std::fclose(pipe->stream);  // closes the read end as well
    const int exitCode = WaitForExitCode(pipe->process);
    delete pipe;
    return exitCode;
}

}  // namespace tidewell
