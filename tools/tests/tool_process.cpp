#include "tool_process.h"

#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

bool LimitAddressSpace(uint64_t bytes) {
    const rlimit limit{bytes, bytes};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// The program's arguments and environment, made before the fork so that the child only has to
// make system calls.
struct ProgramCall {
    std::vector<std::string> texts;
    std::vector<char*> argv;
    std::vector<char*> envp;

    explicit ProgramCall(const ProcessSetup& setup) {
        // Under a process limit the sanitizer runtime's leak check, which needs a thread of its
        // own at exit, is left out.
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (!setup.processLimit || std::string_view(*variable).rfind("ASAN_OPTIONS=", 0) != 0) {
                environment.emplace_back(*variable);
            }
        }
        if (setup.processLimit) {
            environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
        }
        texts.emplace_back(QUARNEL_ENCODE_PROGRAM);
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
        (!setup.addressSpaceLimit || LimitAddressSpace(*setup.addressSpaceLimit));
    if (ready) {
        execve(QUARNEL_ENCODE_PROGRAM, call.argv.data(), call.envp.data());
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
        close(pipeEnds[1]);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return run;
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
