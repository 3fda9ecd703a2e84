#include "tool_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

// A user and group no account uses, so that the process limit counts only the program's own
// threads.
constexpr uid_t kLimitedUser = 61721;
constexpr gid_t kLimitedGroup = 61721;

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Points `descriptor` at `path`, opened with `flags`; false if that fails.
bool Redirect(int descriptor, const std::string& path, int flags) {
    const int opened = open(path.c_str(), flags, 0644);
    if (opened < 0) {
        return false;
    }
    if (opened != descriptor && (dup2(opened, descriptor) < 0 || close(opened) != 0)) {
        return false;
    }
    return true;
}

bool DropToLimitedUser(unsigned processLimit) {
    if (setgroups(0, nullptr) != 0 || setgid(kLimitedGroup) != 0 || setuid(kLimitedUser) != 0) {
        return false;
    }
    const rlimit limit{processLimit, processLimit};
    return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

bool SetLimit(int resource, uint64_t value) {
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

// A soft limit only: the hard one stays, so that passing the soft limit sends its signal
// (SIGXCPU) rather than SIGKILL.
bool SetSoftLimit(int resource, uint64_t value) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) {
        return false;
    }
    limit.rlim_cur = value;
    return setrlimit(resource, &limit) == 0;
}

// Waits for `child` for at most `seconds`, then kills it; meanwhile `feed`, if set, is the
// write end of a pipe into which `filler` goes as fast as the child takes it. False if the
// child had to be killed.
// The child's peak resident set so far (VmHWM of /proc/PID/status, in KiB), once it runs the
// program (its name is the program's): of the program itself, whereas the rusage of a child
// also counts what it shared with this process before it started the program.
uint64_t PeakResidentKib(pid_t child) {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    std::string line;
    bool program = false;
    while (std::getline(status, line)) {
        if (line.rfind("Name:", 0) == 0) {
            program = line.find("quarnel-encode") != std::string::npos;
        } else if (program && line.rfind("VmHWM:", 0) == 0) {
            return std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

bool WaitWithTimeout(pid_t child, unsigned seconds, int& status, int feed, char filler,
                     uint64_t& peakResidentKib) {
    const std::string chunk(4096, filler);
    if (feed >= 0) {
        fcntl(feed, F_SETFL, fcntl(feed, F_GETFL) | O_NONBLOCK);
    }
    for (unsigned tick = 0; tick < seconds * 100; ++tick) {
        peakResidentKib = std::max(peakResidentKib, PeakResidentKib(child));
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) {
            return true;
        }
        if (ended < 0) {
            return false;
        }
        if (feed >= 0) {
            pollfd writable{feed, POLLOUT, 0};
            if (poll(&writable, 1, 10) > 0 && write(feed, chunk.data(), chunk.size()) < 0 &&
                errno != EAGAIN) {
                feed = -1;  // the child closed its end
            }
        } else {
            usleep(10000);
        }
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

// The program and its library copied, once per process, into a folder of the system's temporary
// folder that every user can enter: the limited user cannot run them from a build tree under a
// home folder of mode 0700. Empty if that fails, and the build tree's program is run.
const std::string& ProgramForOtherUsers() {
    // Removes its folder when the test process ends.
    struct StagedProgram {
        std::string folder;
        std::string program;
        StagedProgram() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "quarnel-program.XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) {
                return;
            }
            folder = pattern;
            const std::filesystem::path copy = std::filesystem::path(folder) / "quarnel-encode";
            std::error_code error;
            std::filesystem::copy_file(QUARNEL_ENCODE_PROGRAM, copy, error);
            if (!error) {
                std::filesystem::copy_file(
                    QUARNEL_LIBRARY_FILE, std::filesystem::path(folder) / QUARNEL_LIBRARY_NAME,
                    error);
            }
            if (!error && chmod(folder.c_str(), 0755) == 0 && chmod(copy.c_str(), 0755) == 0) {
                program = copy.string();
            }
        }
        ~StagedProgram() {
            if (!folder.empty()) {
                std::error_code error;
                std::filesystem::remove_all(folder, error);
            }
        }
    };
    static const StagedProgram staged;
    return staged.program;
}

// The program's arguments and environment, made before the fork so that the child only has to
// make system calls.
struct ProgramCall {
    std::string program;  // the file to run
    std::vector<std::string> texts;
    std::vector<char*> argv;
    std::vector<char*> envp;

    explicit ProgramCall(const ProcessSetup& setup) {
        // Under a process limit the sanitizer runtime's leak check, which needs a thread of its
        // own at exit, is left out.
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view text(*variable);
            if (!setup.processLimit || (!text.starts_with("ASAN_OPTIONS=") &&
                                        !text.starts_with("LD_LIBRARY_PATH="))) {
                environment.emplace_back(*variable);
            }
        }
        if (setup.processLimit) {
            environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
        }
        program = QUARNEL_ENCODE_PROGRAM;
        if (setup.processLimit && !ProgramForOtherUsers().empty()) {
            // Its library beside it; the run path of the build tree's program is a RUNPATH,
            // which LD_LIBRARY_PATH comes before.
            program = ProgramForOtherUsers();
            environment.push_back("LD_LIBRARY_PATH=" +
                                  std::filesystem::path(program).parent_path().string());
        }
        texts.emplace_back(program);
        texts.insert(texts.end(), setup.arguments.begin(), setup.arguments.end());
        const size_t argumentCount = texts.size();
        texts.insert(texts.end(), environment.begin(), environment.end());
        for (size_t index = 0; index < texts.size(); ++index) {
            (index < argumentCount ? argv : envp).push_back(texts[index].data());
        }
        argv.push_back(nullptr);
        envp.push_back(nullptr);
    }
};

// In the child: sets up the descriptors and the user, then becomes the program. Never returns.
[[noreturn]] void StartProgram(const ProcessSetup& setup, const ProgramCall& call,
                               const std::string& outputCapture, const std::string& errorsCapture,
                               const int* pipeEnds) {
    const int writing = O_WRONLY | O_CREAT | O_TRUNC;
    const bool inputReady =
        pipeEnds != nullptr
            ? dup2(pipeEnds[0], STDIN_FILENO) == STDIN_FILENO && close(pipeEnds[0]) == 0 &&
                  close(pipeEnds[1]) == 0
            : Redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    const bool ready =
        inputReady &&
        Redirect(STDOUT_FILENO, setup.outputPath.empty() ? outputCapture : setup.outputPath,
                 setup.outputPath.empty() ? writing : O_WRONLY) &&
        Redirect(STDERR_FILENO, errorsCapture, writing) &&
        (setup.closedDescriptor < 0 || close(setup.closedDescriptor) == 0) &&
        (!setup.processLimit || DropToLimitedUser(*setup.processLimit)) &&
        (!setup.addressSpaceLimit || SetLimit(RLIMIT_AS, *setup.addressSpaceLimit)) &&
        (!setup.fileSizeLimit || SetLimit(RLIMIT_FSIZE, *setup.fileSizeLimit)) &&
        (!setup.cpuSecondsLimit || SetSoftLimit(RLIMIT_CPU, *setup.cpuSecondsLimit));
    if (ready) {
        execve(call.program.c_str(), call.argv.data(), call.envp.data());
    }
    _exit(127);
}

}  // namespace

ProcessRun RunToolProcess(const ProcessSetup& setup) {
    const std::string outputCapture = setup.captureFolder + "/captured-output";
    const std::string errorsCapture = setup.captureFolder + "/captured-errors";
    std::remove(outputCapture.c_str());
    std::remove(errorsCapture.c_str());
    const ProgramCall call(setup);
    ProcessRun run;
    int pipeEnds[2] = {-1, -1};
    if (setup.pipedInput && pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return run;
    }
    const pid_t child = fork();
    if (child == 0) {
        StartProgram(setup, call, outputCapture, errorsCapture,
                     setup.pipedInput ? pipeEnds : nullptr);
    }
    if (setup.pipedInput) {
        close(pipeEnds[0]);
        // The program reads while this writes; a program that stops early ends the writing
        // with EPIPE (SIGPIPE is ignored here for that).
        const std::string& bytes = *setup.pipedInput;
        signal(SIGPIPE, SIG_IGN);
        for (size_t done = 0; child > 0 && done < bytes.size();) {
            const ssize_t written = write(pipeEnds[1], bytes.data() + done, bytes.size() - done);
            if (written <= 0) {
                break;
            }
            done += static_cast<size_t>(written);
        }
        if (!setup.endlessInput) {
            close(pipeEnds[1]);
        }
    }
    int status = 0;
    if (child < 0) {
        return run;
    }
    const bool endless = setup.pipedInput && setup.endlessInput;
    run.timedOut = !WaitWithTimeout(child, setup.timeoutSeconds, status,
                                    endless ? pipeEnds[1] : -1, setup.endlessInput.value_or(0),
                                    run.peakResidentKib);
    if (endless) {
        close(pipeEnds[1]);
    }
    if (WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    run.output = FileText(outputCapture);
    run.errors = FileText(errorsCapture);
    std::remove(outputCapture.c_str());
    std::remove(errorsCapture.c_str());
    return run;
}

bool CanLimitProcesses() {
    return geteuid() == 0;
}
