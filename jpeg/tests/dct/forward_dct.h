// The reference transform of the tests, in 32-bit arithmetic: the results
// every CPU level's transform must give exactly. The library computes the same
// values in 16-bit lanes (dct/forward_dct_quantize.h, the vector kernels) and
// never calls this one.
#pragma once

#include <cstdint>

// Accurate integer forward DCT (Loeffler-Ligtenberg-Moschytz factorisation,
// 13-bit fixed-point constants, 2 extra bits between the passes) of one 8x8
// block of 8-bit samples, level-shifted by 128. The results, in natural order,
// are 8 times the coefficients of ITU T.81 A.3.3; the DC entry is exactly the
// sum of (sample - 128).
void ForwardDct(int32_t* transform, const uint8_t* samples);
