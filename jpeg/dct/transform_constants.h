// The fixed-point constants of the forward DCT (the Loeffler-Ligtenberg-
// Moschytz factorisation of the 8-point transform, scaled by √2), shared by
// every form of it: the tests' 32-bit reference (tests/dct/forward_dct.cpp),
// the portable 16-bit lanes (forward_dct_quantize.cpp) and the vector bodies
// (forward_dct_vector_impl.h). All three must multiply by the same integers
// for their results to agree exactly.
#pragma once

#include <cstdint>

namespace quarnel {

// Fraction bits of the constants, and the extra bits of precision the row
// pass keeps for the column pass.
inline constexpr int kConstBits = 13;
inline constexpr int kPassBits = 2;

// Real factors times 2^13, rounded; ck = cos(k π / 16).
// The even part: the rotation of (t12, t13) that gives outputs 2 and 6.
inline constexpr int32_t kFixC6 = 4433;         // √2 c6
inline constexpr int32_t kFixC2MinusC6 = 6270;  // √2 (c2 - c6)
inline constexpr int32_t kFixC2PlusC6 = 15137;  // √2 (c2 + c6)
// The odd part: products of t4..t7 and of their sums z1..z5.
inline constexpr int32_t kFixC3 = 9633;         // √2 c3, the factor of z5 = t4 + t5 + t6 + t7
inline constexpr int32_t kFixT4 = 2446;         // √2 (-c1 + c3 + c5 - c7)
inline constexpr int32_t kFixT5 = 16819;        // √2 (c1 + c3 - c5 + c7)
inline constexpr int32_t kFixT6 = 25172;        // √2 (c1 + c3 + c5 - c7)
inline constexpr int32_t kFixT7 = 12299;        // √2 (c1 + c3 - c5 - c7)
inline constexpr int32_t kFixC3MinusC7 = 7373;  // √2 (c3 - c7), negated: the factor of z1 = t4 + t7
inline constexpr int32_t kFixC1PlusC3 = 20995;  // √2 (c1 + c3), negated: the factor of z2 = t5 + t6
inline constexpr int32_t kFixC3PlusC5 = 16069;  // √2 (c3 + c5), negated: the factor of z3 = t4 + t6
inline constexpr int32_t kFixC3MinusC5 = 3196;  // √2 (c3 - c5), negated: the factor of z4 = t5 + t7

}  // namespace quarnel
