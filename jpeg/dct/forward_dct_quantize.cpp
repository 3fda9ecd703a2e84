#include "dct/forward_dct_quantize.h"

#include <cstring>

#include "dct/transform_constants.h"

namespace quarnel {

namespace {

// Rounds x / 2^n to the nearest integer, halves upward (>> floors).
constexpr int32_t Descale(int32_t x, int n) {
    return (x + (int32_t{1} << (n - 1))) >> n;
}

// Entry 8k + j: input or output k of the one-dimensional transform in lane j.
using Lanes = int16_t[64];

// ForwardDct's butterfly (the same 12 products by the same 13-bit constants,
// transform_constants.h)
// on eight transforms at once; lane j of every row belongs to transform j.
// Sums and differences stay in 16 bits, products and their sums in 32. Both
// passes' 16-bit values fit: each is a sum of inputs with coefficients ±1,
// whose extremes follow from the inputs' ranges. The row pass sees inputs of
// -128..127, so its 16-bit sums stay within ±1024 and its outputs within
// -4096..4080. The column pass sees, in each lane, eight outputs of the same
// row-pass index from eight independent rows; its largest sum, E0 of the DC
// column, lies in -32768..32512, every other within ±32640.
template <bool ColumnPass>
inline void ButterflyLanes(const Lanes& in, Lanes& out) {
    constexpr int kShift = ColumnPass ? kConstBits + kPassBits : kConstBits - kPassBits;
    for (int lane = 0; lane < 8; ++lane) {
        const int16_t t0 = static_cast<int16_t>(in[lane] + in[8 * 7 + lane]);
        const int16_t t7 = static_cast<int16_t>(in[lane] - in[8 * 7 + lane]);
        const int16_t t1 = static_cast<int16_t>(in[8 * 1 + lane] + in[8 * 6 + lane]);
        const int16_t t6 = static_cast<int16_t>(in[8 * 1 + lane] - in[8 * 6 + lane]);
        const int16_t t2 = static_cast<int16_t>(in[8 * 2 + lane] + in[8 * 5 + lane]);
        const int16_t t5 = static_cast<int16_t>(in[8 * 2 + lane] - in[8 * 5 + lane]);
        const int16_t t3 = static_cast<int16_t>(in[8 * 3 + lane] + in[8 * 4 + lane]);
        const int16_t t4 = static_cast<int16_t>(in[8 * 3 + lane] - in[8 * 4 + lane]);

        const int16_t t10 = static_cast<int16_t>(t0 + t3);
        const int16_t t13 = static_cast<int16_t>(t0 - t3);
        const int16_t t11 = static_cast<int16_t>(t1 + t2);
        const int16_t t12 = static_cast<int16_t>(t1 - t2);
        const int16_t even0 = static_cast<int16_t>(t10 + t11);
        const int16_t even4 = static_cast<int16_t>(t10 - t11);
        const int32_t evenZ1 = int32_t{static_cast<int16_t>(t12 + t13)} * kFixC6;
        const int32_t even2 = evenZ1 + int32_t{t13} * kFixC2MinusC6;
        const int32_t even6 = evenZ1 - int32_t{t12} * kFixC2PlusC6;

        const int16_t z1 = static_cast<int16_t>(t4 + t7);
        const int16_t z2 = static_cast<int16_t>(t5 + t6);
        const int16_t z3 = static_cast<int16_t>(t4 + t6);
        const int16_t z4 = static_cast<int16_t>(t5 + t7);
        const int32_t z5 = int32_t{static_cast<int16_t>(z3 + z4)} * kFixC3;
        const int32_t p4 = int32_t{t4} * kFixT4;
        const int32_t p5 = int32_t{t5} * kFixT5;
        const int32_t p6 = int32_t{t6} * kFixT6;
        const int32_t p7 = int32_t{t7} * kFixT7;
        const int32_t m1 = int32_t{z1} * -kFixC3MinusC7;
        const int32_t m2 = int32_t{z2} * -kFixC1PlusC3;
        const int32_t m3 = int32_t{z3} * -kFixC3PlusC5 + z5;
        const int32_t m4 = int32_t{z4} * -kFixC3MinusC5 + z5;

        if constexpr (ColumnPass) {
            out[lane] = static_cast<int16_t>((even0 + 2) >> kPassBits);
            out[8 * 4 + lane] = static_cast<int16_t>((even4 + 2) >> kPassBits);
        } else {
            out[lane] = static_cast<int16_t>(even0 * (1 << kPassBits));
            out[8 * 4 + lane] = static_cast<int16_t>(even4 * (1 << kPassBits));
        }
        out[8 * 2 + lane] = static_cast<int16_t>(Descale(even2, kShift));
        out[8 * 6 + lane] = static_cast<int16_t>(Descale(even6, kShift));
        out[8 * 7 + lane] = static_cast<int16_t>(Descale(p4 + m1 + m3, kShift));
        out[8 * 5 + lane] = static_cast<int16_t>(Descale(p5 + m2 + m4, kShift));
        out[8 * 3 + lane] = static_cast<int16_t>(Descale(p6 + m2 + m3, kShift));
        out[8 * 1 + lane] = static_cast<int16_t>(Descale(p7 + m1 + m4, kShift));
    }
}

}  // namespace

void QuantizeLanes(int16_t* coefficients, const int16_t* transform,
                   const QuantReciprocals* reciprocals) {
    // Collected locally and copied once, so that the compiler sees no overlap
    // between the stores and the reciprocals.
    int16_t quantized[64];
    for (int i = 0; i < 64; ++i) {
        const int16_t x = transform[i];
        const uint16_t magnitude =
            static_cast<uint16_t>(static_cast<uint16_t>(x < 0 ? -x : x) + reciprocals->addend[i]);
        const uint16_t high =
            static_cast<uint16_t>((uint32_t{magnitude} * reciprocals->multiplier[i]) >> 16);
        const uint16_t quotient =
            static_cast<uint16_t>((uint32_t{high} * reciprocals->shiftMultiplier[i]) >> 16);
        quantized[i] = static_cast<int16_t>(x < 0 ? static_cast<uint16_t>(-quotient) : quotient);
    }
    std::memcpy(coefficients, quantized, sizeof quantized);
}

void ForwardDctLanes(int16_t* transform, const uint8_t* samples) {
    // The row pass runs with one lane per sample row, so the samples go in
    // transposed; its outputs come out as one lane per row too and are
    // transposed back, so that the column pass runs with one lane per column
    // and leaves the coefficients in natural order.
    Lanes rows;
    for (int k = 0; k < 8; ++k) {
        for (int r = 0; r < 8; ++r) {
            rows[8 * k + r] = static_cast<int16_t>(samples[8 * r + k] - 128);
        }
    }
    Lanes rowOutput;
    ButterflyLanes<false>(rows, rowOutput);
    Lanes columns;
    for (int r = 0; r < 8; ++r) {
        for (int u = 0; u < 8; ++u) {
            columns[8 * r + u] = rowOutput[8 * u + r];
        }
    }
    Lanes result;
    ButterflyLanes<true>(columns, result);
    std::memcpy(transform, result, sizeof result);
}

void ForwardDctQuantize(int16_t* coefficients, const uint8_t* samples,
                        const QuantReciprocals* reciprocals) {
    int16_t transform[64];
    ForwardDctLanes(transform, samples);
    QuantizeLanes(coefficients, transform, reciprocals);
}

}  // namespace quarnel
