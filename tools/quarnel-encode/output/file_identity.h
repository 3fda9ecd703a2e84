// Texts that tell whether two names lead to one file, so that a run can refuse to write an
// output over one of its inputs, or two outputs into one file, before anything is encoded.
//
// On POSIX systems a file that exists is known by its device and inode, whatever links or hard
// links lead to it; a file that does not exist yet is known by the folder that will hold it and
// its name there, after following every link, one that points nowhere included. On Windows
// the key is the absolute path with ".", ".." and links resolved, in lower case, since its file
// systems ignore case.
#pragma once

#include <cstdio>
#include <string>

// The key of the file that reading `path` opens.
std::string InputFileKey(const std::string& path);

// The key of the file that writing `path` creates or replaces; empty when it leads to no regular
// file (a device, a FIFO), which is written in place and never clashes.
std::string OutputFileKey(const std::string& path);

// The key of the regular file open as `stream` (a redirected standard input or output); empty
// for anything else.
std::string StreamFileKey(std::FILE* stream);
