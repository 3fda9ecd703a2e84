// Writing one JPEG stream to its output, as the encoder produces it, without ever destroying
// what the tool did not create.
//
// The stream is written piece by piece into a temporary file in the output's folder, private to
// the user until it is complete; then it is flushed to the disk, given its final mode and only
// then renamed into place. A failure while the stream is produced removes the temporary file.
//
// An existing file is replaced the same way when the new file can carry everything the old one
// had: its owner and group, its permission bits (less setuid and setgid, which never belong on
// a JPEG) and its extended attributes (ACLs among them). When it cannot (the file has other
// hard links, or belongs to an owner or group the user cannot give a new file, or an attribute
// cannot be copied), the file is rewritten in place from the complete temporary file, with its
// old contents first copied to a backup NAME.quarnel-backup beside it, put back if the rewrite fails, and removed only
// after the new contents are flushed. On Windows ReplaceFile keeps the old file's ACL,
// attributes and streams.
//
// An existing file the user may not write (no write permission; for root, no write bit at all)
// is not replaced unless `ExistingOutput::kReplace` says so. A symbolic link stays a link: the
// file it points to is replaced by the rules above, and a link in a shared sticky folder is
// followed only when it belongs to the folder's owner or to the user. Anything else (a
// character device, a FIFO, a socket) is opened for writing without being truncated or created
// and written in place as the pieces come, and is never removed. "-" is standard output,
// written the same way. Where the stream goes straight to its output, a failure while it is
// produced leaves the pieces written so far there (a pipe cannot take them back).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

// What becomes of an existing regular file at the output.
enum class ExistingOutput {
    kReplaceIfWritable,  // replaced unless the user may not write it
    kReplace,            // replaced even if read-only (--force)
    kKeep,               // never replaced (--no-clobber)
};

// Takes one piece of the stream; false, with the output and the reason in `error`, when the
// piece cannot be written. The producer may change the bytes of a piece before it hands it on.
using StreamWriter = std::function<bool(std::span<const uint8_t> piece, std::string& error)>;

// Produces the whole stream through `write`, piece by piece in order. False, with the reason in
// `error`, when the stream cannot be made or a write failed (whose error it passes on).
using StreamProducer = std::function<bool(const StreamWriter& write, std::string& error)>;

// Writes the stream that `produce` makes to `path` ("-": `standardOutput`, flushed). On failure
// `error` names the path and the reason, or is the producer's error; an existing file is then
// as it was.
bool WriteOutputFile(const std::string& path, std::FILE* standardOutput,
                     const StreamProducer& produce, std::string& error,
                     ExistingOutput existing = ExistingOutput::kReplaceIfWritable);

// When a backup NAME.quarnel-backup, left by an in-place rewrite of `path` that was killed
// (SIGKILL, a power cut), lies beside the file `path` leads to: the message saying so and what
// to do with it. Empty otherwise.
std::string InterruptedRewriteNotice(const std::string& path);

#if defined(_WIN32)
// Makes Ctrl-C, Ctrl-Break and closing the console end the process at once, every temporary
// file going with it, except while an output is being put in place, which completes first.
// `beforeExit`, if not null, runs just before the process ends that way.
void InstallInterruptCleanup(void (*beforeExit)());
#endif

// The paragraph of --help that says how outputs are written and replaced on this system, ending
// in a line break.
std::string OutputRulesText();

// True if writing `path` would replace an existing regular file (links followed).
bool OutputFileExists(const std::string& path);
