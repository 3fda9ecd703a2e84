// The CPU level that picks the encoder's stage functions: the best level the
// processor and operating system support, lowered on request by the
// QUARNEL_CPU_LEVEL environment variable; worked out once per process. The
// levels are the library's own; the processor's features are read by its
// architecture's detection (x86/cpu_features.h on x86-64), and a processor
// without one has the portable level only.
#pragma once

#include <cstdint>

namespace quarnel {

enum class CpuLevel : uint8_t {
    kPortable = 0,  // any processor: the reference stage functions
    kSse4 = 1,      // x86-64 with SSE4.2 and POPCNT (every processor Windows 11 runs on)
    kAvx2 = 2,  // x86-64 with AVX2, BMI1, BMI2, LZCNT and POPCNT, and YMM state enabled by the OS
    kAvx512 =
        3,  // kAvx2 plus AVX-512 F, BW, VL and VBMI, and ZMM and opmask state enabled by the OS
};

inline constexpr int kCpuLevelCount = 4;

// The level's name, as QUARNEL_CPU_LEVEL spells it: "portable", "sse4",
// "avx2" or "avx512".
const char* CpuLevelName(CpuLevel level);

// The level after a request: `request` is the text of QUARNEL_CPU_LEVEL (a
// level's name) or null. A request can only lower the level; an unknown
// text, or a level above `detected`, leaves `detected`.
CpuLevel CpuLevelFromRequest(CpuLevel detected, const char* request);

// The best level of this machine, as its architecture's detection reads it;
// read on every call (DetectedCpuLevel caches it).
CpuLevel ReadMachineCpuLevel();

// The best level of this machine; detected on the first call, then cached.
CpuLevel DetectedCpuLevel();

// The level every call of Jpeg_EncodeStart uses: DetectedCpuLevel lowered by
// QUARNEL_CPU_LEVEL, which is read once, with the first call.
CpuLevel ActiveCpuLevel();

}  // namespace quarnel
