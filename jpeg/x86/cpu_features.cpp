#include "x86/cpu_features.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if QUARNEL_X86_VECTOR
#include <cpuid.h>
#endif

namespace {

constexpr bool Bit(uint64_t word, unsigned bit) {
    return (word >> bit) & 1;
}

#if QUARNEL_X86_VECTOR
CpuIdWords ReadCpuIdWords() {
    CpuIdWords words;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    words.maxLeaf = __get_cpuid_max(0, nullptr);
    if (words.maxLeaf >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        words.leaf1Ecx = ecx;
    }
    if (words.maxLeaf >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        words.leaf7Ebx = ebx;
        words.leaf7Ecx = ecx;
    }
    words.maxExtendedLeaf = __get_cpuid_max(0x80000000u, nullptr);
    if (words.maxExtendedLeaf >= 0x80000001u) {
        __cpuid(0x80000001u, eax, ebx, ecx, edx);
        words.extendedEcx = ecx;
    }
    // XGETBV exists only when the OS has enabled it (OSXSAVE).
    if (Bit(words.leaf1Ecx, 27)) {
        uint32_t low = 0, high = 0;
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        words.xcr0 = (uint64_t{high} << 32) | low;
    }
    return words;
}
#endif

}  // namespace

CpuLevel CpuLevelFromWords(const CpuIdWords& words) {
    if (words.maxLeaf < 7 || words.maxExtendedLeaf < 0x80000001u) {
        return CpuLevel::kPortable;
    }
    const bool osxsave = Bit(words.leaf1Ecx, 27);
    const bool avx = Bit(words.leaf1Ecx, 28);
    const bool popcnt = Bit(words.leaf1Ecx, 23);
    // XCR0 bits 1 and 2: the OS saves the XMM and YMM state on a context switch.
    const bool ymmState = osxsave && (words.xcr0 & 0x6) == 0x6;
    const bool bmi1 = Bit(words.leaf7Ebx, 3);
    const bool avx2 = Bit(words.leaf7Ebx, 5);
    const bool bmi2 = Bit(words.leaf7Ebx, 8);
    const bool lzcnt = Bit(words.extendedEcx, 5);
    if (!(ymmState && avx && popcnt && avx2 && bmi1 && bmi2 && lzcnt)) {
        return CpuLevel::kPortable;
    }
    // Bits 5, 6 and 7: the opmask registers and both parts of the ZMM state.
    const bool zmmState = (words.xcr0 & 0xE6) == 0xE6;
    const bool avx512 = Bit(words.leaf7Ebx, 16) && Bit(words.leaf7Ebx, 30) &&
                        Bit(words.leaf7Ebx, 31) && Bit(words.leaf7Ecx, 1);
    return zmmState && avx512 ? CpuLevel::kAvx512 : CpuLevel::kAvx2;
}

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
#if QUARNEL_X86_VECTOR
        level = static_cast<uint8_t>(CpuLevelFromWords(ReadCpuIdWords()));
#else
        level = static_cast<uint8_t>(CpuLevel::kPortable);
#endif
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
