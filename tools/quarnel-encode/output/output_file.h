// Writing one JPEG stream to its output without ever destroying what the tool did not create.
//
// A new file is written under a temporary name in its folder, private to the user until it is
// complete, flushed to the disk, given its final mode and only then renamed into place.
//
// An existing file is replaced the same way when the new file can carry everything the old one
// had: its owner and group, its permission bits (less setuid and setgid, which never belong on
// a JPEG) and its extended attributes (ACLs among them). When it cannot (the file has other
// hard links, or belongs to an owner or group the user cannot give a new file, or an attribute
// cannot be copied), the file is rewritten in place once the whole stream is ready, with its old
// contents first copied to a backup beside it, put back if the rewrite fails, and removed only
// after the new contents are flushed. On Windows ReplaceFile keeps the old file's ACL,
// attributes and streams.
//
// An existing file the user may not write (no write permission; for root, no write bit at all)
// is not replaced unless `ExistingOutput::kReplace` says so. A symbolic link stays a link: the
// file it points to is replaced by the rules above, and a link in a shared sticky folder is
// followed only when it belongs to the folder's owner or to the user. Anything else (a
// character device, a FIFO, a socket) is opened for writing without being truncated or created
// and written in place, and is never removed. "-" is standard output, written in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// What becomes of an existing regular file at the output.
enum class ExistingOutput {
    kReplaceIfWritable,  // replaced unless the user may not write it
    kReplace,            // replaced even if read-only (--force)
    kKeep,               // never replaced (--no-clobber)
};

// Writes `bytes` to `path` ("-": `standardOutput`, flushed). On failure `error` names the path
// and the reason; an existing file is then as it was.
bool WriteOutputFile(const std::string& path, std::FILE* standardOutput,
                     std::span<const uint8_t> bytes, std::string& error,
                     ExistingOutput existing = ExistingOutput::kReplaceIfWritable);

// True if writing `path` would replace an existing regular file (links followed).
bool OutputFileExists(const std::string& path);
