#include "output/signal_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

namespace {

// SIGXCPU comes with a soft CPU-time limit (ulimit -t): the run ends as by SIGTERM.
constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXCPU};

// One registered temporary file. `state` alone says whether the other fields may be read:
// a handler reads them only after moving the slot from kRegistered to kRemoving, and a slot is
// filled only while it is kFilling, so a dying process never reads half-written names.
struct Slot {
    enum State : int { kFree, kFilling, kRegistered, kRemoving };
    std::atomic<int> state{kFree};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};

// Two files at most for each of the 1024 jobs the tool may run at once (an output's temporary
// file, or a file's backup and nothing else), and some room to spare.
std::array<Slot, 2048 + 64> slots;

// The signal that arrived while a deferred section was open; 0 when none did.
std::atomic<int> pendingSignal{0};
// Deferred sections open now, over all threads.
std::atomic<int> deferredSections{0};

// Removes every registered file, then ends the process by `signalNumber` with its default action.
// Uses only async-signal-safe calls.
[[noreturn]] void RemoveFilesAndRaise(int signalNumber) {
    for (Slot& slot : slots) {
        int expected = Slot::kRegistered;
        if (slot.state.compare_exchange_strong(expected, Slot::kRemoving)) {
            unlinkat(slot.folder, slot.name, 0);
        }
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    raise(signalNumber);
    // Inside the handler the signal is blocked until now: unblocking delivers it.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    // Not reached: the default action of every handled signal ends the process.
    _exit(128 + signalNumber);
}

void OnTerminatingSignal(int signalNumber) {
    // The order matters: a section that opens after this store sees the signal, and one that
    // was open before this load defers it to its own end.
    pendingSignal.store(signalNumber);
    if (deferredSections.load() == 0) {
        RemoveFilesAndRaise(signalNumber);
    }
}

}  // namespace

void InstallSignalCleanup() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // A write past a file-size limit (ulimit -f) would end the whole batch by SIGXFSZ and
        // leave its temporary file. Ignored, the write fails with EFBIG instead: that one file
        // fails with "File too large", its temporary file removed, and the batch goes on.
        signal(SIGXFSZ, SIG_IGN);
        for (const int signalNumber : kTerminatingSignals) {
            struct sigaction previous {};
            if (sigaction(signalNumber, nullptr, &previous) != 0 ||
                previous.sa_handler == SIG_IGN) {
                continue;
            }
            struct sigaction action {};
            action.sa_handler = OnTerminatingSignal;
            sigemptyset(&action.sa_mask);
            // Every terminating signal is blocked while the handler runs, so that a second one
            // cannot end the process halfway through the removals.
            for (const int other : kTerminatingSignals) {
                sigaddset(&action.sa_mask, other);
            }
            sigaction(signalNumber, &action, nullptr);
        }
    });
}

TemporaryFileRegistration::TemporaryFileRegistration(int folder, const std::string& name)
    : slot_(-1) {
    if (name.size() > NAME_MAX) {
        return;  // no file system holds such a name: the file could not have been created
    }
    for (size_t index = 0; index < slots.size(); ++index) {
        int expected = Slot::kFree;
        if (slots[index].state.compare_exchange_strong(expected, Slot::kFilling)) {
            slots[index].folder = folder;
            std::memcpy(slots[index].name, name.c_str(), name.size() + 1);
            slots[index].state.store(Slot::kRegistered);
            slot_ = static_cast<int>(index);
            return;
        }
    }
}

TemporaryFileRegistration::~TemporaryFileRegistration() {
    Forget();
}

void TemporaryFileRegistration::Forget() {
    if (slot_ >= 0) {
        int expected = Slot::kRegistered;
        // A slot a handler is removing stays taken: the process is ending anyway.
        slots[static_cast<size_t>(slot_)].state.compare_exchange_strong(expected, Slot::kFree);
        slot_ = -1;
    }
}

namespace {

// Closes one deferred section; the last one to close after a signal ends the process.
void LeaveDeferredSection() {
    if (deferredSections.fetch_sub(1) == 1) {
        if (const int signalNumber = pendingSignal.load(); signalNumber != 0) {
            RemoveFilesAndRaise(signalNumber);
        }
    }
}

}  // namespace

DeferredSignals::DeferredSignals() {
    deferredSections.fetch_add(1);
    if (pendingSignal.load() != 0) {
        // The process is ending: this section must not start what it guards. Another section
        // may still be finishing its own work; the last one to close ends the process.
        LeaveDeferredSection();
        for (;;) {
            pause();
        }
    }
}

DeferredSignals::~DeferredSignals() {
    LeaveDeferredSection();
}
