// The CPU level that picks the encoder's stage functions: detected once per
// process from CPUID and XGETBV, then only read.
#pragma once

#include <cstdint>

enum class CpuLevel : uint8_t {
    kPortable = 0,  // any processor: the reference stage functions
    kAvx2 = 1,      // AVX2 with BMI1, BMI2, LZCNT and POPCNT, and YMM state enabled by the OS
    kAvx512 = 2,    // kAvx2 plus AVX-512 F, BW, VL and VBMI, and ZMM and mask state enabled by the OS
};

// The best level this machine and operating system support; cached after the first call.
CpuLevel DetectedCpuLevel();

// The level the encoder uses: the detected one, unless a test lowered it.
CpuLevel ActiveCpuLevel();

// Test support only: caps the active level so that a whole test suite runs
// against the stage functions of a lower level. Not exported from the shared
// library; the shipped library never calls it.
void LimitCpuLevelForTesting(CpuLevel limit);
