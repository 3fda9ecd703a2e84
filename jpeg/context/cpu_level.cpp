#include "context/cpu_level.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

CpuLevel CpuLevelFromRequest(CpuLevel detected, const char* request) {
    if (request == nullptr) {
        return detected;
    }
    CpuLevel requested = detected;
    if (std::strcmp(request, "portable") == 0) {
        requested = CpuLevel::kPortable;
    } else if (std::strcmp(request, "avx2") == 0) {
        requested = CpuLevel::kAvx2;
    } else if (std::strcmp(request, "avx512") == 0) {
        requested = CpuLevel::kAvx512;
    }
    return requested < detected ? requested : detected;
}

#if !QUARNEL_X86_VECTOR
// No vector stage functions are built for this processor.
CpuLevel ReadMachineCpuLevel() {
    return CpuLevel::kPortable;
}
#endif

namespace {

// The cached levels; kUnknown until first worked out. Working them out has no
// side effect and gives the same value every time, so calls that race on the
// first use store the same value (and the library needs no C++ runtime lock).
constexpr uint8_t kUnknown = 0xFF;
std::atomic<uint8_t> detectedLevel{kUnknown};
std::atomic<uint8_t> activeLevel{kUnknown};

}  // namespace

CpuLevel DetectedCpuLevel() {
    uint8_t level = detectedLevel.load(std::memory_order_relaxed);
    if (level == kUnknown) {
        level = static_cast<uint8_t>(ReadMachineCpuLevel());
        detectedLevel.store(level, std::memory_order_relaxed);
    }
    return static_cast<CpuLevel>(level);
}

CpuLevel ActiveCpuLevel() {
    uint8_t level = activeLevel.load(std::memory_order_relaxed);
    if (level == kUnknown) {
        level = static_cast<uint8_t>(
            CpuLevelFromRequest(DetectedCpuLevel(), std::getenv("QUARNEL_CPU_LEVEL")));
        activeLevel.store(level, std::memory_order_relaxed);
    }
    return static_cast<CpuLevel>(level);
}
