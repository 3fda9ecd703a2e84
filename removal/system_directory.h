// Before its first phase the removal run makes the Windows system directory its
// current directory. cmd.exe looks for a bare "rundll32" or "pnputil" in the
// current directory first, with every PATHEXT extension, before PATH; Tidewell
// runs elevated and is usually started from the folder it was downloaded or
// unpacked into, so a pnputil.exe or rundll32.cmd lying there would otherwise
// run with administrator rights. The system directory is where the real
// programs are, and only administrators can write to it.
#pragma once

namespace tidewell {

// Makes the system directory (GetSystemDirectoryA) the current directory.
// True on success; on failure writes one line naming what failed to standard
// error and returns false: the run must then start no command at all.
bool EnterSystemDirectory();

}  // namespace tidewell
