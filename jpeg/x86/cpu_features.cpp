#include "x86/cpu_features.h"

#include <cpuid.h>

namespace quarnel {

namespace {

constexpr bool Bit(uint64_t word, unsigned bit) {
    return (word >> bit) & 1;
}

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

}  // namespace

CpuLevel CpuLevelFromWords(const CpuIdWords& words) {
    if (words.maxLeaf < 1) {
        return CpuLevel::kPortable;
    }
    // Every x86-64 operating system saves the XMM state, so the 128-bit level
    // needs the processor's flags only: SSE3, SSSE3, SSE4.1, SSE4.2 and POPCNT.
    const bool popcnt = Bit(words.leaf1Ecx, 23);
    const bool sse4 = Bit(words.leaf1Ecx, 0) && Bit(words.leaf1Ecx, 9) &&
                      Bit(words.leaf1Ecx, 19) && Bit(words.leaf1Ecx, 20) && popcnt;
    if (!sse4) {
        return CpuLevel::kPortable;
    }
    if (words.maxLeaf < 7 || words.maxExtendedLeaf < 0x80000001u) {
        return CpuLevel::kSse4;
    }
    const bool osxsave = Bit(words.leaf1Ecx, 27);
    const bool avx = Bit(words.leaf1Ecx, 28);
    // XCR0 bits 1 and 2: the OS saves the XMM and YMM state on a context switch.
    const bool ymmState = osxsave && (words.xcr0 & 0x6) == 0x6;
    const bool bmi1 = Bit(words.leaf7Ebx, 3);
    const bool avx2 = Bit(words.leaf7Ebx, 5);
    const bool bmi2 = Bit(words.leaf7Ebx, 8);
    const bool lzcnt = Bit(words.extendedEcx, 5);
    if (!(ymmState && avx && avx2 && bmi1 && bmi2 && lzcnt)) {
        return CpuLevel::kSse4;
    }
    // Bits 5, 6 and 7: the opmask registers and both parts of the ZMM state.
    const bool zmmState = (words.xcr0 & 0xE6) == 0xE6;
    const bool avx512 = Bit(words.leaf7Ebx, 16) && Bit(words.leaf7Ebx, 30) &&
                        Bit(words.leaf7Ebx, 31) && Bit(words.leaf7Ecx, 1);
    return zmmState && avx512 ? CpuLevel::kAvx512 : CpuLevel::kAvx2;
}

CpuLevel ReadMachineCpuLevel() {
    return CpuLevelFromWords(ReadCpuIdWords());
}

}  // namespace quarnel
