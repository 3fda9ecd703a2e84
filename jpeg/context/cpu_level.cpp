#include "context/cpu_level.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace quarnel {

namespace {

constexpr const char* kLevelNames[kCpuLevelCount] = {"portable", "sse4", "avx2", "avx512"};

}  // namespace

const char* CpuLevelName(CpuLevel level) {
    return kLevelNames[static_cast<int>(level)];
}

CpuLevel CpuLevelFromRequest(CpuLevel detected, const char* request) {
    if (request == nullptr) {
        return detected;
    }
    for (int level = 0; level < static_cast<int>(detected); ++level) {
        if (std::strcmp(request, kLevelNames[level]) == 0) {
            return static_cast<CpuLevel>(level);
        }
    }
    return detected;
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

}  // namespace quarnel
