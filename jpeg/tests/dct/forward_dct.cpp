/*
 * Computes the 8x8 transform separably: Transform8 runs over the rows into a workspace, then over
 * that workspace's columns into the caller's natural-order block. Both passes share one butterfly
 * whose outputs carry two different scales, so the passes rather than the butterfly bring them to
 * a common one through Descale. The row pass must finish first, because each column reads a value
 * from all eight rows.
 */
#include "dct/forward_dct.h"

#include "dct/transform_constants.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

// Rounds x / 2^n to the nearest integer, halves upward (>> floors).
constexpr int32_t Descale(int32_t x, int n) {
    // Needs n >= 1, since the bias shifts by n - 1. Descale(-6, 2) is (-6 + 2) >> 2 = -1, so -1.5
    // goes up.
    return (x + (int32_t{1} << (n - 1))) >> n;
}

struct Butterfly {
    int32_t even0, even2, even4, even6;  // E0, E4 unscaled; E2, E6 times 2^13
    int32_t odd1, odd3, odd5, odd7;      // times 2^13
};

// The one-dimensional LLM transform of eight inputs, shared by both passes.
inline Butterfly Transform8(int32_t d0, int32_t d1, int32_t d2, int32_t d3, int32_t d4, int32_t d5,
                            int32_t d6, int32_t d7) {
    // Mirrored inputs fold together: the sums feed the even outputs, the differences the odd ones.
    const int32_t t0 = d0 + d7;
    const int32_t t7 = d0 - d7;
    const int32_t t1 = d1 + d6;
    const int32_t t6 = d1 - d6;
    const int32_t t2 = d2 + d5;
    const int32_t t5 = d2 - d5;
    const int32_t t3 = d3 + d4;
    const int32_t t4 = d3 - d4;

    Butterfly out;
    const int32_t t10 = t0 + t3;
    const int32_t t13 = t0 - t3;
    const int32_t t11 = t1 + t2;
    const int32_t t12 = t1 - t2;
    out.even0 = t10 + t11;
    out.even4 = t10 - t11;
    // The shared product lets even2 and even6 take three multiplications instead of four.
    const int32_t evenZ1 = (t12 + t13) * kFixC6;
    out.even2 = evenZ1 + t13 * kFixC2MinusC6;
    out.even6 = evenZ1 - t12 * kFixC2PlusC6;

    int32_t z1 = t4 + t7;
    int32_t z2 = t5 + t6;
    int32_t z3 = t4 + t6;
    int32_t z4 = t5 + t7;
    // Must precede the updates of z3 and z4 below, which overwrite the plain sums it needs.
    const int32_t z5 = (z3 + z4) * kFixC3;
    const int32_t p4 = t4 * kFixT4;
    const int32_t p5 = t5 * kFixT5;
    const int32_t p6 = t6 * kFixT6;
    const int32_t p7 = t7 * kFixT7;
    z1 *= -kFixC3MinusC7;
    z2 *= -kFixC1PlusC3;
    z3 = z3 * -kFixC3PlusC5 + z5;
    z4 = z4 * -kFixC3MinusC5 + z5;
    out.odd7 = p4 + z1 + z3;
    out.odd5 = p5 + z2 + z4;
    out.odd3 = p6 + z2 + z3;
    out.odd1 = p7 + z1 + z4;
    return out;
}

}  // namespace

void ForwardDct(int32_t* transform, const uint8_t* samples) {
    int32_t workspace[64];
    for (int r = 0; r < 8; ++r) {
        const uint8_t* s = samples + 8 * r;
        const Butterfly b = Transform8(s[0] - 128, s[1] - 128, s[2] - 128, s[3] - 128, s[4] - 128,
                                       s[5] - 128, s[6] - 128, s[7] - 128);
        int32_t* w = workspace + 8 * r;
        // The row pass keeps kPassBits extra bits of precision for the columns.
        w[0] = b.even0 * (1 << kPassBits);
        w[4] = b.even4 * (1 << kPassBits);
        // Dropping all but kPassBits of the constants' scale puts these on the same scale as w[0]
        // and w[4].
        w[2] = Descale(b.even2, kConstBits - kPassBits);
        w[6] = Descale(b.even6, kConstBits - kPassBits);
        w[7] = Descale(b.odd7, kConstBits - kPassBits);
        w[5] = Descale(b.odd5, kConstBits - kPassBits);
        w[3] = Descale(b.odd3, kConstBits - kPassBits);
        w[1] = Descale(b.odd1, kConstBits - kPassBits);
    }
    for (int c = 0; c < 8; ++c) {
        const int32_t* w = workspace + c;
        const Butterfly b = Transform8(w[0], w[8], w[16], w[24], w[32], w[40], w[48], w[56]);
        int32_t* out = transform + c;
        // With every sample 129, each row gives w[0] = 8 * 4 = 32, column 0 sums to 256, and this
        // stores 64.
        out[0] = Descale(b.even0, kPassBits);
        out[32] = Descale(b.even4, kPassBits);
        // Removes this pass's constant scale and the row pass's extra bits in one rounding.
        out[16] = Descale(b.even2, kConstBits + kPassBits);
        out[48] = Descale(b.even6, kConstBits + kPassBits);
        out[56] = Descale(b.odd7, kConstBits + kPassBits);
        out[40] = Descale(b.odd5, kConstBits + kPassBits);
        out[24] = Descale(b.odd3, kConstBits + kPassBits);
        out[8] = Descale(b.odd1, kConstBits + kPassBits);
    }
}
