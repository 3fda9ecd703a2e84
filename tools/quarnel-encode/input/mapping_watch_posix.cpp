#include "input/mapping_watch.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

// One watched mapping. The handler reads `begin` and `end` only while `state` is kWatched; they
// are written only while it is kFilling. A stopped watch keeps its slot (and `faulted`) until
// its owner ends.
struct Watch {
    enum State : int { kFree, kFilling, kWatched, kStopped };
    std::atomic<int> state{kFree};
    uintptr_t begin = 0;
    uintptr_t end = 0;
    std::atomic<bool> faulted{false};
};

// One per job the tool may run at once, and some to spare.
std::array<Watch, 1024 + 64> watches;

void OnBusError(int, siginfo_t* info, void*) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Watch& watch : watches) {
        if (watch.state.load() == Watch::kWatched && address >= watch.begin &&
            address < watch.end) {
            const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
            void* page = reinterpret_cast<void*>(address / pageSize * pageSize);
            // Zeros in place of the vanished page; the faulting read then runs again on them.
            if (mmap(page, pageSize, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) !=
                MAP_FAILED) {
                watch.faulted.store(true);
                return;
            }
        }
    }
    // Not a watched mapping, or a SIGBUS sent with kill: the default action, as soon as the
    // handler returns.
    signal(SIGBUS, SIG_DFL);
    raise(SIGBUS);
}

void InstallHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, nullptr);
    });
}

}  // namespace

bool MappingWatch::Start(const void* begin, size_t size) {
    InstallHandler();
    for (size_t index = 0; index < watches.size(); ++index) {
        int expected = Watch::kFree;
        if (watches[index].state.compare_exchange_strong(expected, Watch::kFilling)) {
            watches[index].begin = reinterpret_cast<uintptr_t>(begin);
            watches[index].end = watches[index].begin + size;
            watches[index].faulted.store(false);
            watches[index].state.store(Watch::kWatched);
            slot_ = static_cast<int>(index);
            return true;
        }
    }
    return false;
}

void MappingWatch::Stop() {
    if (slot_ >= 0) {
        watches[static_cast<size_t>(slot_)].state.store(Watch::kStopped);
    }
}

MappingWatch::~MappingWatch() {
    if (slot_ >= 0) {
        watches[static_cast<size_t>(slot_)].state.store(Watch::kFree);
    }
}

bool MappingWatch::Faulted() const {
    return slot_ >= 0 && watches[static_cast<size_t>(slot_)].faulted.load();
}
