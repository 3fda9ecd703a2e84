/*
 * Interposes fsync, renameat and renameat2: each wrapper notes the inode concerned in a shared
 * list while recording is on, then hands the call to the next definition of that name, except that
 * fsync can be told to return an error instead. One mutex guards the list and both flags.
 */
#include "file_sync_shim.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace {

std::mutex recordLock;
bool recording = false;
bool failing = false;
std::vector<FileSyncCall> recorded;

template <typename Function>
Function Next(const char* name) {
    // RTLD_NEXT searches past this object, so the lookup does not find the wrapper itself and
    // recurse without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void Record(FileSyncCall::Kind kind, ino_t file) {
    std::lock_guard<std::mutex> hold(recordLock);
    if (recording) {
        recorded.push_back({kind, file});
    }
}

ino_t InodeAt(int folder, const char* name) {
    struct stat status {};
    // A symbolic link gives its own inode, since a rename moves the link and not its target; 0
    // means the lookup failed.
    return fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 ? status.st_ino : 0;
}

}  // namespace

void StartFileSyncRecording(bool failSyncs) {
    std::lock_guard<std::mutex> hold(recordLock);
    recorded.clear();
    recording = true;
    failing = failSyncs;
}

std::vector<FileSyncCall> StopFileSyncRecording() {
    std::lock_guard<std::mutex> hold(recordLock);
    recording = false;
    failing = false;
    return std::move(recorded);
}

extern "C" int fsync(int descriptor) {
    static const auto real = Next<int (*)(int)>("fsync");
    struct stat status {};
    fstat(descriptor, &status);
    Record(FileSyncCall::kSync, status.st_ino);
    {
        // Record has released the lock by now; std::mutex is not recursive, so holding it across
        // that call would deadlock.
        std::lock_guard<std::mutex> hold(recordLock);
        if (failing) {
            errno = EIO;
            return -1;
        }
    }
    return real(descriptor);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    Record(FileSyncCall::kRename, InodeAt(fromFolder, from));
    return real(fromFolder, from, toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) {
    static const auto real =
        Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    Record(FileSyncCall::kRename, InodeAt(fromFolder, from));
    return real(fromFolder, from, toFolder, to, flags);
}
