// Where an output path leads on a POSIX system, found one name at a time.
//
// Every folder on the way is opened without following a link, and every symbolic link is read
// and followed by this code, so nothing can be swapped between a check and its use: what is
// written is reached from descriptors of folders that were checked. A link in a world-writable
// sticky folder (/tmp) is followed only when it belongs to the folder's owner or to the user
// who runs the tool, whatever the kernel's protected_symlinks setting: otherwise another user
// could plant `photo.jpg -> /etc/passwd` there and have root's run overwrite it.
#pragma once

#include <sys/stat.h>

#include <string>

struct OutputLocation {
    OutputLocation() = default;
    ~OutputLocation();
    OutputLocation(const OutputLocation&) = delete;
    OutputLocation& operator=(const OutputLocation&) = delete;

    // The folder that holds the entry, opened by this object (O_PATH where available) and
    // closed by its destructor; -1 before a successful resolution.
    int folder = -1;
    // The entry's name in `folder`: never a symbolic link, except for `throughKernelLink`.
    std::string name;
    // False if no entry of that name exists yet: writing creates it.
    bool exists = false;
    // True for a link of /proc whose text is no path ("pipe:[123]", as /dev/stdout leads to on
    // a pipe): the kernel's own link to an object of this process, opened by following it.
    bool throughKernelLink = false;
    // The entry's status when it exists (of the object behind it for `throughKernelLink`).
    struct stat status {};
};

// Resolves `path` to the entry that writing it reaches, following every symbolic link (at most
// 40, as the kernel allows). Returns false with a message naming `path` when a folder on the way
// is missing or cannot be searched, a link in a sticky folder is refused, or links loop.
bool ResolveOutputLocation(const std::string& path, OutputLocation& location, std::string& error);
