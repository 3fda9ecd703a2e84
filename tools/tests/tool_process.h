// The built quarnel-encode run as a process of its own, for what only a whole process shows:
// closed standard descriptors, a full device as standard output, a limit on threads or memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ProcessSetup {
    std::vector<std::string> arguments;
    // 0, 1 or 2: that descriptor is closed when the program starts; -1: none is.
    int closedDescriptor = -1;
    // Standard output goes to this file or device; empty: it is captured.
    std::string outputPath;
    // The program runs as a user of its own (not root, which the limit does not bind) with at
    // most this many processes and threads, itself included. Needs the tests to run as root.
    std::optional<unsigned> processLimit;
    // The program's address space is limited to this many bytes (RLIMIT_AS), so that an
    // allocation above what is left fails as it would on a machine out of memory.
    std::optional<uint64_t> addressSpaceLimit;
    // Folder for the captured streams.
    std::string captureFolder;
    // When set, standard input is a pipe that carries these bytes and is then closed;
    // otherwise it is the null device.
    std::optional<std::string> pipedInput;
    // With pipedInput: after its bytes the pipe goes on with this byte for as long as the
    // program runs, as a source that never ends; nothing: the pipe is closed after them.
    std::optional<char> endlessInput;
    // A program still running after this many seconds is ended with SIGKILL (`timedOut`).
    unsigned timeoutSeconds = 120;
    // Limits of the program's own, set before it starts: RLIMIT_FSIZE in bytes, as soft and hard
    // limit; RLIMIT_CPU in seconds, as soft limit only.
    std::optional<uint64_t> fileSizeLimit;
    std::optional<uint64_t> cpuSecondsLimit;
};

struct ProcessRun {
    int exitStatus = -1;  // -1 if the program did not exit by itself
    int signal = 0;       // the signal that ended it, if one did
    bool timedOut = false;  // true if it ran past ProcessSetup::timeoutSeconds and was killed
    std::string output;   // captured standard output
    std::string errors;   // captured standard error
    // The program's largest resident set (VmHWM) as last seen while it ran, in KiB: looked at
    // every 10 ms, so a peak in its last moments may be missed.
    uint64_t peakResidentKib = 0;
};

// Starts the program with `setup` and waits for it.
ProcessRun RunToolProcess(const ProcessSetup& setup);

// True if RunToolProcess can give the program a user and process limit of its own.
bool CanLimitProcesses();
