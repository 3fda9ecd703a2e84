// A file that exists only until its contents are safe: an output being written, or the backup
// of a file being rewritten in place (POSIX systems).
#pragma once

#include <optional>
#include <string>

#include "output/signal_cleanup.h"

// A file created in a folder under a fresh hidden name beside another file, readable and
// writable by the user alone from the moment it exists (mode 0600, which no umask changes), and
// removed when the object ends unless it was committed or kept. A terminating signal removes it
// too (signal_cleanup.h).
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() { Remove(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file in the folder open as `folder` (which must stay open while this object
    // lives), named after `target`; false with errno on failure.
    bool Create(int folder, const std::string& target);

    // Creates the file `name` itself in the folder open as `folder`, with the same rights and
    // removal rules; fails with EEXIST when an entry of that name is there.
    bool CreateNamed(int folder, const std::string& name);

    // The open descriptor (read and write), until Finish, Keep or Remove.
    int Descriptor() const { return descriptor_; }
    const std::string& Name() const { return name_; }

    // Flushes the file to the disk and closes it; false (with errno) if either fails.
    bool Finish();
    // Renames the finished file to `target` in the same folder. Without `replace` an entry that
    // appeared there meanwhile is left alone and the call fails with EEXIST.
    bool Commit(const std::string& target, bool replace);
    // Closes the file and leaves it where it is (a backup that could not be put back).
    void Keep();
    // Closes and removes the file, unless it was committed or kept.
    void Remove();

private:
    void Close();

    int folder_ = -1;
    std::string name_;  // empty once committed, kept or removed
    int descriptor_ = -1;
    std::optional<TemporaryFileRegistration> registration_;
};
