// The parts of WriteOutputFile that POSIX systems and Windows share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "output/output_file.h"

// A fresh hidden name for a temporary file beside the file `name` (".NAME.<12 hex digits>.tmp"),
// for a temporary file created with an exclusive open; the random part keeps other runs and
// threads from picking it, and the form makes a leftover from a crash recognisable. The name is
// at most `nameLimit` bytes: a long NAME is shortened (never inside a UTF-8 character), so any
// name the file system accepts has room for its temporary file. `processSalt` keeps processes
// that start at the same moment from drawing the same names.
std::string TemporaryNameBeside(const std::string& name, size_t nameLimit, uint64_t processSalt);

// Writes the stream that `produce` makes to standard output as it comes, and flushes it; on
// failure `error` says so (or is the producer's).
bool WriteStandardOutput(std::FILE* standardOutput, const StreamProducer& produce,
                         std::string& error);

// The name of the backup that keeps a file's old contents while it is rewritten in place:
// "NAME.quarnel-backup", which a person finds beside the file and recognises if a run was killed
// in the middle.
std::string BackupNameOf(const std::string& name);

// What the user is told when the backup of the output `path`, whose file is called `name` in its
// folder, is found: a rewrite was interrupted, and what to do with the backup.
std::string InterruptedRewriteMessage(const std::string& path, const std::string& name);
