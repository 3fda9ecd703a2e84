// A shim over fsync, renameat and renameat2 for the tests of this program: linked into the test
// program, it stands in for the C library's functions (which it then calls), records the order
// of the calls while a test asks it to, and can make fsync fail.
#pragma once

#include <sys/types.h>

#include <vector>

struct FileSyncCall {
    enum Kind { kSync, kRename } kind;
    ino_t file;  // the file synced, or the file renamed (its inode before the rename)
};

// Starts recording, forgetting what was recorded; with failSyncs, every fsync fails with EIO
// (after nothing was synced) until StopFileSyncRecording.
void StartFileSyncRecording(bool failSyncs);

// Stops recording and returns the calls recorded, in order.
std::vector<FileSyncCall> StopFileSyncRecording();
