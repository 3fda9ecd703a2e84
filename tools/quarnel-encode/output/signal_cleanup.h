// What a terminating signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXCPU) leaves behind on POSIX
// systems, and what a file-size limit does (SIGXFSZ is ignored: the write fails instead).
//
// The tool writes each output under a temporary name and, where a file must be written in place,
// keeps a backup of its old contents beside it. A signal that ends the process while either
// exists would leave a stray file in the user's folder. With the handlers installed, the
// handler removes every temporary file that is registered at that moment and then ends the
// process by the same signal, so the parent sees the usual status (128 + signal in a shell).
// A signal that arrives inside a `DeferredSignals` scope (an existing file half rewritten, which
// only the scope itself can put back) ends the process when the last such scope closes.
#pragma once

#include <string>

// Installs the handlers and ignores SIGXFSZ, once per process. A signal whose disposition is "ignore" when this is
// called stays ignored, as a program started under nohup or in the background expects.
void InstallSignalCleanup();

// Registers the file `name` in the folder open as descriptor `folder` for removal by a
// terminating signal, for as long as the object lives. The descriptor must stay open that long.
// Removing the file itself is the owner's job: the destructor only forgets it.
class TemporaryFileRegistration {
public:
    TemporaryFileRegistration(int folder, const std::string& name);
    ~TemporaryFileRegistration();
    TemporaryFileRegistration(const TemporaryFileRegistration&) = delete;
    TemporaryFileRegistration& operator=(const TemporaryFileRegistration&) = delete;

    // Forgets the file before the object ends (it was renamed into place or removed).
    void Forget();

private:
    int slot_;  // index of the registry slot, or -1 when none was free or it was forgotten
};

// While any such object lives, a terminating signal is held back; it takes effect when the last
// one ends.
class DeferredSignals {
public:
    DeferredSignals();
    ~DeferredSignals();
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;
};
