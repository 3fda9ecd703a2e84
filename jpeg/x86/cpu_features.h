// x86-64 feature detection: the CPU level (context/cpu_level.h) that the
// processor's CPUID words and the operating system's XCR0 allow. Built on
// x86-64 only, where it defines ReadMachineCpuLevel.
#pragma once

#include <cstdint>

#include "context/cpu_level.h"

namespace quarnel {

// The processor words the level is decided from, as CPUID and XGETBV report them.
struct CpuIdWords {
    uint32_t maxLeaf = 0;          // CPUID leaf 0, EAX: the highest standard leaf
    uint32_t leaf1Ecx = 0;         // leaf 1, ECX: SSE3 (0), SSSE3 (9), SSE4.1 (19), SSE4.2 (20), POPCNT (23), OSXSAVE (27), AVX (28)
    uint32_t leaf7Ebx = 0;         // leaf 7 subleaf 0, EBX: BMI1 (3), AVX2 (5), BMI2 (8), AVX-512 F (16), BW (30), VL (31)
    uint32_t leaf7Ecx = 0;         // leaf 7 subleaf 0, ECX: AVX-512 VBMI (1)
    uint32_t maxExtendedLeaf = 0;  // leaf 0x80000000, EAX
    uint32_t extendedEcx = 0;      // leaf 0x80000001, ECX: LZCNT (5)
    uint64_t xcr0 = 0;             // XCR0 by XGETBV; meaningful only when OSXSAVE is set
};

// The best level those words allow. The operating system must save the vector
// state a level uses (XCR0), so CPU flags alone never raise the level.
CpuLevel CpuLevelFromWords(const CpuIdWords& words);

}  // namespace quarnel
