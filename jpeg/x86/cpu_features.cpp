#include "x86/cpu_features.h"

#include <atomic>

#if QUARNEL_X86_VECTOR
#include <cpuid.h>
#endif

namespace {

// 0xFF: not detected yet. Detection is idempotent, so racing first calls
// store the same value.
constexpr uint8_t kUnknown = 0xFF;
std::atomic<uint8_t> detectedLevel{kUnknown};
std::atomic<uint8_t> levelLimit{static_cast<uint8_t>(CpuLevel::kAvx512)};

#if QUARNEL_X86_VECTOR
// XCR0 through XGETBV; the instruction exists only when CPUID reports OSXSAVE.
uint64_t ReadXcr0() {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t{high} << 32) | low;
}

CpuLevel Detect() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return CpuLevel::kPortable;
    }
    const bool osxsave = (ecx >> 27) & 1;
    const bool avx = (ecx >> 28) & 1;
    const bool popcnt = (ecx >> 23) & 1;
    // The OS must save both XMM (bit 1) and YMM (bit 2) state on a context switch.
    if (!osxsave || !avx || !popcnt || (ReadXcr0() & 6) != 6) {
        return CpuLevel::kPortable;
    }
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        return CpuLevel::kPortable;
    }
    const bool bmi1 = (ebx >> 3) & 1;
    const bool avx2 = (ebx >> 5) & 1;
    const bool bmi2 = (ebx >> 8) & 1;
    const bool avx512f = (ebx >> 16) & 1;
    const bool avx512bw = (ebx >> 30) & 1;
    const bool avx512vl = (ebx >> 31) & 1;
    const bool avx512vbmi = (ecx >> 1) & 1;
    if (!__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx)) {
        return CpuLevel::kPortable;
    }
    const bool lzcnt = (ecx >> 5) & 1;
    if (!(avx2 && bmi1 && bmi2 && lzcnt)) {
        return CpuLevel::kPortable;
    }
    // The OS must also save the opmask (bit 5) and both halves of the ZMM state (bits 6, 7).
    const bool zmmState = (ReadXcr0() & 0xE6) == 0xE6;
    return zmmState && avx512f && avx512bw && avx512vl && avx512vbmi ? CpuLevel::kAvx512
                                                                      : CpuLevel::kAvx2;
}
#else
// Without the x86 vector stage functions every processor runs the portable ones.
CpuLevel Detect() {
    return CpuLevel::kPortable;
}
#endif

}  // namespace

CpuLevel DetectedCpuLevel() {
    uint8_t level = detectedLevel.load(std::memory_order_relaxed);
    if (level == kUnknown) {
        level = static_cast<uint8_t>(Detect());
        detectedLevel.store(level, std::memory_order_relaxed);
    }
    return static_cast<CpuLevel>(level);
}

CpuLevel ActiveCpuLevel() {
    const uint8_t detected = static_cast<uint8_t>(DetectedCpuLevel());
    const uint8_t limit = levelLimit.load(std::memory_order_relaxed);
    return static_cast<CpuLevel>(detected < limit ? detected : limit);
}

void LimitCpuLevelForTesting(CpuLevel limit) {
    levelLimit.store(static_cast<uint8_t>(limit), std::memory_order_relaxed);
}
