// Target plumbing for the vector stage functions. A vector file includes
// everything it needs first, then opens its target with
// QUARNEL_BEGIN_TARGET_SSE4, QUARNEL_BEGIN_TARGET_AVX2 or
// QUARNEL_BEGIN_TARGET_AVX512, includes the
// width's operations and the width-generic bodies inside an anonymous
// namespace, and closes the target with QUARNEL_END_TARGET. Every function
// between the two is compiled for that instruction set, and none of them can
// be merged with a function of another file: the rest of the library, and
// every inline function of a shared header, stays plain x86-64 and runs on
// any processor. The build's flags are never raised.
#pragma once

#include "context/stage_inline.h"

#define QUARNEL_PRAGMA(text) _Pragma(#text)

// SSE3, SSSE3, SSE4.1 and SSE4.2 (each implies the ones before), and POPCNT:
// nothing the small cores without AVX lack.
#define QUARNEL_SSE4_FEATURES "sse4.2,popcnt"
#define QUARNEL_AVX2_FEATURES "avx2,bmi,bmi2,lzcnt,popcnt"
// 512-bit registers, byte and word permutes (VBMI) and mask registers.
#define QUARNEL_AVX512_FEATURES \
    "avx2,bmi,bmi2,lzcnt,popcnt,avx512f,avx512bw,avx512vl,avx512vbmi"

#if defined(__clang__)
#define QUARNEL_BEGIN_TARGET(features) \
    QUARNEL_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define QUARNEL_END_TARGET QUARNEL_PRAGMA(clang attribute pop)
#else
#define QUARNEL_BEGIN_TARGET(features) \
    QUARNEL_PRAGMA(GCC push_options) QUARNEL_PRAGMA(GCC target(features))
#define QUARNEL_END_TARGET QUARNEL_PRAGMA(GCC pop_options)
#endif

#define QUARNEL_BEGIN_TARGET_SSE4 QUARNEL_BEGIN_TARGET(QUARNEL_SSE4_FEATURES)
#define QUARNEL_BEGIN_TARGET_AVX2 QUARNEL_BEGIN_TARGET(QUARNEL_AVX2_FEATURES)
#define QUARNEL_BEGIN_TARGET_AVX512 QUARNEL_BEGIN_TARGET(QUARNEL_AVX512_FEATURES)
