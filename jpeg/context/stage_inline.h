// The inlining of the small functions the stage bodies are written from.
#pragma once

// A width's vector operations, and the bit writer and symbol coder every MCU
// loop is written with, are always inlined into the bodies that use them.
#define QUARNEL_VECTOR_INLINE inline __attribute__((always_inline))
