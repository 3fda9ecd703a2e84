// WriteOutputFile on Windows: a temporary file beside the target that takes the stream as it is
// produced, committed to the disk, then
// moved into place (a new file) or put in place of the old one with ReplaceFile, which keeps the
// old file's ACL, attributes and alternate streams. A read-only file is replaced only with
// --force, and stays read-only. Windows keeps no POSIX permission bits; a device name such as
// NUL is written in place.
#include "output/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "file_io.h"
#include "output/output_file_shared.h"

namespace {

bool WriteAll(int descriptor, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t chunk = bytes.size() - done < (1u << 30) ? bytes.size() - done : (1u << 30);
        const int written = _write(descriptor, bytes.data() + done, static_cast<unsigned>(chunk));
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// True if `path` names an existing character device (NUL, CON, COM1): probed by opening it
// without creating or truncating anything, since _stat64 does not describe device names.
bool IsCharacterDevice(const std::string& path) {
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool device = GetFileType(handle) == FILE_TYPE_CHAR;
    CloseHandle(handle);
    return device;
}

// A writer of the stream's pieces to `descriptor`; a failed write names `path`.
StreamWriter DescriptorWriter(int descriptor, const std::string& path) {
    return [descriptor, &path](std::span<const uint8_t> piece, std::string& error) {
        if (!WriteAll(descriptor, piece)) {
            error = SystemError(path, "write");
            return false;
        }
        return true;
    };
}

// Writes a device or other non-file in place, as the pieces come.
bool WriteInPlace(const std::string& path, const StreamProducer& produce, std::string& error) {
    const int descriptor = _open(path.c_str(), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        error = SystemError(path, "open");
        return false;
    }
    const bool written = produce(DescriptorWriter(descriptor, path), error);
    const bool closed = _close(descriptor) == 0;
    if (written && !closed) {
        error = SystemError(path, "write");
        return false;
    }
    return written;
}

// A temporary file beside `path`, or an empty name when none could be created.
std::string CreateTemporaryFile(const std::string& path, int& descriptor) {
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    descriptor = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = folder + TemporaryNameBeside(name, MAX_PATH - 5, 0);
        descriptor = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                           _S_IREAD | _S_IWRITE);
        if (descriptor >= 0) {
            return temporary;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return {};
}

std::string WindowsError(const std::string& path, const char* action) {
    return "cannot " + std::string(action) + " '" + path + "': Windows error " +
           std::to_string(GetLastError());
}

// The absolute form of `path`, or `path` itself when Windows cannot give one.
std::string FullPath(const std::string& path) {
    char buffer[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : path;
}

// Puts the finished `temporary` in place of `path`: moved there when `attributes` says nothing
// exists, else through ReplaceFile. A read-only old file loses that attribute only for the
// moment of the replacement.
bool PutInPlace(const std::string& temporary, const std::string& path, DWORD attributes,
                std::string& error) {
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
            error = WindowsError(path, "write");
            return false;
        }
        return true;
    }
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) == 0) {
        error = WindowsError(path, "replace");
        return false;
    }
    // Full paths: Wine's ReplaceFile fails with ERROR_DIRECTORY on a name without a folder.
    const std::string replacedPath = FullPath(path);
    const std::string replacementPath = FullPath(temporary);
    const bool replaced = ReplaceFileA(replacedPath.c_str(), replacementPath.c_str(), nullptr,
                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    if (!replaced) {
        error = WindowsError(path, "replace");
    }
    if (readOnly) {
        SetFileAttributesA(path.c_str(), attributes);
    }
    return replaced;
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::FILE* standardOutput,
                     const StreamProducer& produce, std::string& error, ExistingOutput existing) {
    if (path == "-") {
        return WriteStandardOutput(standardOutput, produce, error);
    }
    if (IsCharacterDevice(path)) {
        return WriteInPlace(path, produce, error);
    }
    struct _stat64 status {};
    if (_stat64(path.c_str(), &status) == 0) {
        if ((status.st_mode & _S_IFDIR) != 0) {
            error = "cannot write '" + path + "': it is a folder";
            return false;
        }
        if ((status.st_mode & _S_IFREG) == 0) {
            return WriteInPlace(path, produce, error);
        }
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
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
    int descriptor = -1;
    const std::string temporary = CreateTemporaryFile(path, descriptor);
    if (temporary.empty()) {
        error = SystemError(path, "create a temporary file beside");
        return false;
    }
    std::string produceError;
    bool produced = false;
    try {
        produced = produce(DescriptorWriter(descriptor, path), produceError);
    } catch (...) {
        // Running out of memory ends this file only: the caller reports it and goes on, so
        // the temporary file is closed and removed here.
        _close(descriptor);
        _unlink(temporary.c_str());
        throw;
    }
    bool ok = produced && _commit(descriptor) == 0;
    const int firstError = errno;
    const bool closed = _close(descriptor) == 0;
    if (ok && !closed) {
        ok = false;
    } else {
        errno = firstError;
    }
    if (!ok) {
        error = produced ? SystemError(path, "write") : produceError;
        _unlink(temporary.c_str());
        return false;
    }
    if (!PutInPlace(temporary, path, attributes, error)) {
        _unlink(temporary.c_str());
        return false;
    }
    return true;
}

// ReplaceFile leaves no backup of its own behind.
std::string InterruptedRewriteNotice(const std::string&) {
    return {};
}

bool OutputFileExists(const std::string& path) {
    if (path == "-" || IsCharacterDevice(path)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
