// WriteOutputFile on Windows: a temporary file beside the target takes the stream as it is
// produced, is committed to the disk, then moved into place (a new file) or put in place of the
// old one with ReplaceFile, which keeps the old file's ACL, attributes and alternate streams. A
// read-only file is replaced only with --force, and stays read-only. Windows keeps no POSIX
// permission bits; a device name such as NUL is written in place.
//
// Nothing is left behind however the run ends. The temporary file is marked delete-on-close from
// its creation until it is committed, so the system removes it when the process dies by any
// means (TerminateProcess, a crash, the console closed); Ctrl-C, Ctrl-Break and closing the
// console reach a handler that ends the process at once, the marked files going with it. Only
// a commit, from the moment its file loses the mark until it is in place, holds the handler
// back. Every name goes through the wide functions (windows_paths.h).
#include "output/output_file.h"

#include <windows.h>

#include <algorithm>

#include "file_io.h"
#include "output/output_file_shared.h"
#include "windows_paths.h"

namespace {

// Held shared by each commit, exclusively by the console control handler, so the process never
// ends between a temporary file losing its delete-on-close mark and its being in place.
SRWLOCK commitLock = SRWLOCK_INIT;

// The exit status of a console program ended by Ctrl-C (STATUS_CONTROL_C_EXIT).
constexpr UINT kInterruptedExitCode = 0xC000013A;

// What must be done before the process ends by a console event; null when nothing.
void (*beforeInterruptedExit)() = nullptr;

BOOL WINAPI EndOnConsoleControl(DWORD) {
    AcquireSRWLockExclusive(&commitLock);
    if (beforeInterruptedExit != nullptr) {
        beforeInterruptedExit();
    }
    // Closing the process's handles removes every temporary file still marked.
    ExitProcess(kInterruptedExitCode);
}

std::string LastWindowsError(const std::string& path, const char* action) {
    return WindowsError(path, action, GetLastError());
}

// Writes all of `bytes` to `file`.
bool WriteAll(HANDLE file, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// True if `path` names an existing character device (NUL, CON, COM1): probed by opening it
// without creating or truncating anything, since _wstat64 does not describe device names.
bool IsCharacterDevice(const std::wstring& path) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool device = GetFileType(handle) == FILE_TYPE_CHAR;
    CloseHandle(handle);
    return device;
}

// Writes a device or other non-file in place, as the pieces come.
bool WriteInPlace(const std::string& path, const std::wstring& widePath,
                  const StreamProducer& produce, std::string& error) {
    const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = LastWindowsError(path, "open");
        return false;
    }
    const StreamWriter write = [file, &path](std::span<const uint8_t> piece, std::string& e) {
        if (!WriteAll(file, piece)) {
            e = LastWindowsError(path, "write");
            return false;
        }
        return true;
    };
    const bool written = produce(write, error);
    CloseHandle(file);
    return written;
}

// The file an output is written into before it is put in place: created beside it under a
// fresh hidden name, marked delete-on-close until Release, and removed when the object ends
// unless released.
class TemporaryOutput {
public:
    TemporaryOutput() = default;
    ~TemporaryOutput() { Discard(); }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    // Creates it beside `path`; false with the last error on failure.
    bool Create(const std::string& path) {
        const size_t slash = path.find_last_of("/\\");
        const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temporary =
                folder + TemporaryNameBeside(name, 255, uint64_t(GetCurrentProcessId()) << 32);
            path_ = WidePath(temporary);
            if (path_.empty()) {
                SetLastError(ERROR_INVALID_NAME);
                return false;
            }
            // No sharing: nobody else opens it while it is written.
            file_ = CreateFileW(path_.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file_ != INVALID_HANDLE_VALUE) {
                FILE_DISPOSITION_INFO disposition{TRUE};
                marked_ = SetFileInformationByHandle(file_, FileDispositionInfo, &disposition,
                                                     sizeof disposition) != 0;
                return true;
            }
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
                path_.clear();
                return false;
            }
        }
        path_.clear();
        return false;
    }

    HANDLE File() const { return file_; }
    const std::wstring& Path() const { return path_; }

    // Flushes it to the disk, takes away the delete-on-close mark and closes it: the file stays.
    // False with the last error if any step fails (the file is then still to be discarded).
    bool Release() {
        if (!FlushFileBuffers(file_)) {
            return false;
        }
        FILE_DISPOSITION_INFO disposition{FALSE};
        if (marked_ && !SetFileInformationByHandle(file_, FileDispositionInfo, &disposition,
                                                   sizeof disposition)) {
            return false;
        }
        marked_ = false;
        const bool closed = CloseHandle(file_) != 0;
        file_ = INVALID_HANDLE_VALUE;
        return closed;
    }

    // The file is in place under its final name: nothing is left to remove.
    void Forget() { path_.clear(); }

    // Closes and removes the file, unless it was put in place.
    void Discard() {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);  // removes a marked file
            file_ = INVALID_HANDLE_VALUE;
        }
        if (!path_.empty()) {
            DeleteFileW(path_.c_str());
            path_.clear();
        }
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::wstring path_;
    bool marked_ = false;  // delete-on-close is set
};

// Puts the released `temporary` in place of `path`: moved there when `attributes` says nothing
// existed, else through ReplaceFile. A read-only old file loses that attribute only for the
// moment of the replacement.
bool PutInPlace(TemporaryOutput& temporary, const std::string& path, const std::wstring& target,
                DWORD attributes, std::string& error) {
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Without MOVEFILE_REPLACE_EXISTING: a file that appeared meanwhile is the user's.
        if (MoveFileExW(temporary.Path().c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
            const DWORD code = GetLastError();
            error = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
                        ? "cannot write '" + path +
                              "': a file of that name appeared while it was written; it is left "
                              "as it is"
                        : WindowsError(path, "write", code);
            return false;
        }
        temporary.Forget();
        return true;
    }
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) == 0) {
        error = LastWindowsError(path, "replace");
        return false;
    }
    // Full paths: Wine's ReplaceFile fails with ERROR_DIRECTORY on a name without a folder.
    const auto full = [](const std::wstring& name) {
        const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
        std::wstring text(size, L'\0');
        const DWORD length = size > 0 ? GetFullPathNameW(name.c_str(), size, text.data(), nullptr) : 0;
        return length > 0 && length < size ? text.substr(0, length) : name;
    };
    const bool replaced = ReplaceFileW(full(target).c_str(), full(temporary.Path()).c_str(),
                                       nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                       nullptr) != 0;
    if (!replaced) {
        error = LastWindowsError(path, "replace");
    } else {
        temporary.Forget();
    }
    if (readOnly) {
        SetFileAttributesW(target.c_str(), attributes);
    }
    return replaced;
}

// Writes the stream into a new temporary file beside `path` and puts it in place.
bool WriteThroughTemporaryFile(const std::string& path, const std::wstring& target,
                               DWORD attributes, const StreamProducer& produce,
                               std::string& error) {
    TemporaryOutput temporary;
    if (!temporary.Create(path)) {
        error = LastWindowsError(path, "create a temporary file beside");
        return false;
    }
    const HANDLE file = temporary.File();
    const StreamWriter write = [file, &path](std::span<const uint8_t> piece, std::string& e) {
        if (!WriteAll(file, piece)) {
            e = LastWindowsError(path, "write");
            return false;
        }
        return true;
    };
    // A failure, or running out of memory (which the caller reports and goes on from), leaves
    // the temporary file to the object's end, which removes it.
    if (!produce(write, error)) {
        return false;
    }
    AcquireSRWLockShared(&commitLock);
    bool committed = temporary.Release();
    if (!committed) {
        error = LastWindowsError(path, "write");
    } else {
        committed = PutInPlace(temporary, path, target, attributes, error);
    }
    temporary.Discard();
    ReleaseSRWLockShared(&commitLock);
    return committed;
}

}  // namespace

void InstallInterruptCleanup(void (*beforeExit)()) {
    beforeInterruptedExit = beforeExit;
    SetConsoleCtrlHandler(EndOnConsoleControl, TRUE);
}

bool WriteOutputFile(const std::string& path, std::FILE* standardOutput,
                     const StreamProducer& produce, std::string& error, ExistingOutput existing) {
    if (path == "-") {
        return WriteStandardOutput(standardOutput, produce, error);
    }
    const std::wstring target = WidePath(path);
    if (target.empty()) {
        error = "cannot write '" + path + "': the name is not valid text";
        return false;
    }
    // A device (NUL, CON) or a named pipe (\\.\pipe\...) is written where it is.
    if (IsCharacterDevice(target) || target.starts_with(L"\\\\.\\")) {
        return WriteInPlace(path, target, produce, error);
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            error = "cannot write '" + path + "': it is a folder";
            return false;
        }
        if (existing == ExistingOutput::kKeep) {
            error = "'" + path + "' exists and is not replaced (--no-clobber)";
            return false;
        }
        if (existing == ExistingOutput::kReplaceIfWritable &&
            (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            error = "'" + path + "' is read-only and is not replaced (--force replaces it)";
            return false;
        }
    }
    return WriteThroughTemporaryFile(path, target, attributes, produce, error);
}

// ReplaceFile leaves no backup of its own behind.
std::string InterruptedRewriteNotice(const std::string&) {
    return {};
}

bool OutputFileExists(const std::string& path) {
    const std::wstring target = WidePath(path);
    if (path == "-" || target.empty() || IsCharacterDevice(target)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string OutputRulesText() {
    return R"(An output file is written under a temporary name in its folder, flushed to the
disk and moved into place only once it is complete, so a failure leaves an
existing file as it was; a file that appears under the output's name meanwhile
is left alone. An existing file is replaced with ReplaceFile, which keeps its
security settings (ACL), attributes and alternate data streams; a file with
several hard links gets a new file under this name, and its other names keep
the old contents. A read-only output is not replaced without --force, and stays
read-only. A device such as NUL is written in place. Ctrl-C, Ctrl-Break,
closing the console and ending the process all remove the temporary files.
File names may be in any script, and paths may be longer than 260 characters.
Wildcards (* and ?) in FILE are expanded, as cmd.exe leaves that to programs.
)";
}
