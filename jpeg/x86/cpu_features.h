// The CPU level that picks the encoder's stage functions: the best level the
// processor and operating system support, lowered on request by the
// QUARNEL_CPU_LEVEL environment variable; worked out once per process.
#pragma once

#include <cstdint>

enum class CpuLevel : uint8_t {
    kPortable = 0,  // any processor: the reference stage functions
    kAvx2 = 1,      // x86-64 with AVX2, BMI1, BMI2, LZCNT and POPCNT, and YMM state enabled by the OS
    kAvx512 = 2,    // kAvx2 plus AVX-512 F, BW, VL and VBMI, and ZMM and opmask state enabled by the OS
};

// The processor words the level is decided from, as CPUID and XGETBV report them.
struct CpuIdWords {
    uint32_t maxLeaf = 0;          // CPUID leaf 0, EAX: the highest standard leaf
    uint32_t leaf1Ecx = 0;         // leaf 1, ECX: POPCNT (23), OSXSAVE (27), AVX (28)
    uint32_t leaf7Ebx = 0;         // leaf 7 subleaf 0, EBX: BMI1 (3), AVX2 (5), BMI2 (8), AVX-512 F (16), BW (30), VL (31)
    uint32_t leaf7Ecx = 0;         // leaf 7 subleaf 0, ECX: AVX-512 VBMI (1)
    uint32_t maxExtendedLeaf = 0;  // leaf 0x80000000, EAX
    uint32_t extendedEcx = 0;      // leaf 0x80000001, ECX: LZCNT (5)
    uint64_t xcr0 = 0;             // XCR0 by XGETBV; meaningful only when OSXSAVE is set
};

// The best level those words allow. The operating system must save the vector
// state a level uses (XCR0), so CPU flags alone never raise the level.
CpuLevel CpuLevelFromWords(const CpuIdWords& words);

// The level after a request: `request` is the text of QUARNEL_CPU_LEVEL
// ("portable", "avx2", "avx512") or null. A request can only lower the level;
// an unknown text, or a level above `detected`, leaves `detected`.
CpuLevel CpuLevelFromRequest(CpuLevel detected, const char* request);

// The best level of this machine; detected on the first call, then cached.
CpuLevel DetectedCpuLevel();

// The level every call of Jpeg_EncodeStart uses: DetectedCpuLevel lowered by
// QUARNEL_CPU_LEVEL, which is read once, with the first call.
CpuLevel ActiveCpuLevel();
