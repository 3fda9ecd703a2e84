// Before its first phase the removal run makes the Windows system directory its
// current directory. cmd.exe looks for a bare "rundll32" or "pnputil" in the
// current directory first, with every PATHEXT extension, before PATH; Tidewell
// runs elevated and is usually started from the folder it was downloaded or
// unpacked into, so a pnputil.exe or rundll32.cmd lying there would otherwise
// run with administrator rights. The system directory is where the real
// programs are, and only administrators can write to it.
#pragma once

#include <string>

namespace tidewell {

// Sets directory to the path of the system directory (QuerySystemDirectory),
// asked for with a MAX_PATH buffer and, when the path is longer, once more with
// the size the first answer named. Returns 0, or the Win32 error code: the
// query's own when it fails (ERROR_GEN_FAILURE when it names none), or
// ERROR_INSUFFICIENT_BUFFER when the path grew between the two calls.
// directory is left empty unless 0 is returned.
long GetSystemDirectoryPath(std::string& directory);

// Makes the system directory (GetSystemDirectoryPath) the current directory.
// True on success; on failure writes one line naming what failed to standard
// error and returns false: the run must then start no command at all.
bool EnterSystemDirectory();

}  // namespace tidewell
