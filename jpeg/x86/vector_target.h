// Target attributes for the vector stage functions. Each function body is
// compiled for its instruction set through an attribute, never through the
// build's flags, so the rest of the library (and every inline function from a
// shared header) stays plain x86-64 and runs on any CPU.
#pragma once

#define QUARNEL_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))
#define QUARNEL_INLINE_AVX2 QUARNEL_TARGET_AVX2 inline __attribute__((always_inline))

// The AVX-512 level: 512-bit registers, byte and word permutes (VBMI) and mask registers.
#define QUARNEL_TARGET_AVX512 \
    __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt,avx512f,avx512bw,avx512vl,avx512vbmi")))
#define QUARNEL_INLINE_AVX512 QUARNEL_TARGET_AVX512 inline __attribute__((always_inline))
