// The forward DCT and quantization of ForwardDct and QuantizeBlock in 16-bit
// vector lanes, written once over the operations of a width
// (x86/vector_ops_*.h). Each 256-bit block of a vector holds one 8x8 block
// of samples, two rows to 128 bits; a 512-bit vector transforms two blocks
// at once. Every result equals the scalar one exactly.
//
// Included by the transform files and the MCU loops of both widths
// (forward_dct_avx*.cpp, encode_mcus_avx*.cpp) inside their anonymous
// namespace and target, after their width's operations.

// Fixed-point constants (13 fraction bits) of the LLM transform, pre-summed so
// that each output is a sum of products of two inputs, one madd per input pair.
// E2 = t13 (c6 + (c2 - c6)) + t12 c6 and E6 = t13 c6 + t12 (c6 - (c2 + c6)),
// with the √2-scaled constants 4433, 6270, 15137 of ForwardDct.
constexpr int16_t kEven2a = 4433 + 6270, kEven2b = 4433;
constexpr int16_t kEven6a = 4433 - 15137, kEven6b = 4433;
// Odd outputs as sums over t4..t7 of the products of ForwardDct's butterfly:
// for example O1 = t7·12299 + (t4 + t7)·−7373 + (t5 + t7)·−3196 + (t4 + t5 + t6 + t7)·9633.
constexpr int16_t kO1[4] = {-7373 + 9633, -3196 + 9633, 9633, 12299 - 7373 - 3196 + 9633};
constexpr int16_t kO3[4] = {-16069 + 9633, -20995 + 9633, 25172 - 20995 - 16069 + 9633, 9633};
constexpr int16_t kO5[4] = {9633, 16819 - 20995 - 3196 + 9633, -20995 + 9633, -3196 + 9633};
constexpr int16_t kO7[4] = {2446 - 7373 - 16069 + 9633, 9633, -16069 + 9633, -7373 + 9633};

constexpr int kConstBits = 13;
constexpr int kPassBits = 2;

// Permute64 orders: [y|y'] and [y'|y] from a TransposeHalves result.
constexpr int kInOrder = 0xD8;  // 64-bit elements 0, 2, 1, 3
constexpr int kSwapped = 0x8D;  // 64-bit elements 1, 3, 0, 2

// Transposes eight rows of eight 16-bit values given as a = [x0|x4],
// b = [x1|x5], c = [x2|x6], d = [x3|x7], where y_j[i] = x_i[j]. The results
// stay as four vectors of 32-bit pairs: u0 holds y0 and y1, u1 y2 and y3,
// u2 y4 and y5, u3 y6 and y7, each as [y_lo(0..3), y'_lo | y_hi(4..7), y'_hi].
QUARNEL_VECTOR_INLINE void TransposeHalves(Vector a, Vector b, Vector c, Vector d, Vector& u0,
                                           Vector& u1, Vector& u2, Vector& u3) {
    const Vector s0 = InterleaveLow16(a, b);
    const Vector s1 = InterleaveHigh16(a, b);
    const Vector s2 = InterleaveLow16(c, d);
    const Vector s3 = InterleaveHigh16(c, d);
    u0 = InterleaveLow32(s0, s2);
    u1 = InterleaveHigh32(s0, s2);
    u2 = InterleaveLow32(s1, s3);
    u3 = InterleaveHigh32(s1, s3);
}

template <int Shift>
QUARNEL_VECTOR_INLINE Vector Descale32(Vector x) {
    return ShiftRightSigned32<Shift>(Add32(x, Set32(1 << (Shift - 1))));
}

// Two madds over interleaved input pairs, descaled and packed back to 16 bits.
template <int Shift>
QUARNEL_VECTOR_INLINE Vector OddOutputs(Vector p45lo, Vector p45hi, Vector p67lo, Vector p67hi,
                                        Vector k45, Vector k67) {
    const Vector lo = Add32(MulAddPairs16(p45lo, k45), MulAddPairs16(p67lo, k67));
    const Vector hi = Add32(MulAddPairs16(p45hi, k45), MulAddPairs16(p67hi, k67));
    return Pack32(Descale32<Shift>(lo), Descale32<Shift>(hi));
}

struct PassOutput {
    Vector even04;  // [E0|E4], not yet scaled
    Vector even26;  // [E2|E6], descaled
    Vector odd15;   // [O1|O5], descaled
    Vector odd37;   // [O3|O7], descaled
};

// One pass of the butterfly on eight vectors d0..d7 given as [d0|d1], [d7|d6],
// [d3|d2], [d4|d5]; every lane is an independent one-dimensional transform.
// The 16-bit sums cannot overflow for 8-bit samples: the row pass sees inputs
// of 0..255 (the level shift is applied to its outputs), the column pass inputs within ±4096, whose
// largest sum (E0 of the DC column) lies in -32768..32512.
template <int Shift>
QUARNEL_VECTOR_INLINE PassOutput Butterfly(Vector d01, Vector d76, Vector d32, Vector d45) {
    const Vector t01 = Add16(d01, d76);  // [t0|t1]
    const Vector t76 = Sub16(d01, d76);  // [t7|t6]
    const Vector t32 = Add16(d32, d45);  // [t3|t2]
    const Vector t45 = Sub16(d32, d45);  // [t4|t5]

    PassOutput out;
    const Vector t10_11 = Add16(t01, t32);  // [t10|t11]
    const Vector t13_12 = Sub16(t01, t32);  // [t13|t12]
    const Vector t11_10 = SwapHalves(t10_11);
    out.even04 = JoinHalves(Add16(t10_11, t11_10), Sub16(t11_10, t10_11));

    const Vector t12_13 = SwapHalves(t13_12);
    // Low-half pairs (t13, t12) give E2, high-half pairs (t12, t13) give E6.
    const Vector evenK = PairConstant(kEven2a, kEven2b, kEven6a, kEven6b);
    const Vector evenLo = MulAddPairs16(InterleaveLow16(t13_12, t12_13), evenK);
    const Vector evenHi = MulAddPairs16(InterleaveHigh16(t13_12, t12_13), evenK);
    out.even26 = Pack32(Descale32<Shift>(evenLo), Descale32<Shift>(evenHi));

    // Low halves pair (t4, t5) and (t6, t7); high halves (t5, t4) and (t7, t6).
    const Vector t54 = SwapHalves(t45);
    const Vector t67 = SwapHalves(t76);
    const Vector p45lo = InterleaveLow16(t45, t54);
    const Vector p45hi = InterleaveHigh16(t45, t54);
    const Vector p67lo = InterleaveLow16(t67, t76);
    const Vector p67hi = InterleaveHigh16(t67, t76);
    out.odd15 =
        OddOutputs<Shift>(p45lo, p45hi, p67lo, p67hi, PairConstant(kO1[0], kO1[1], kO5[1], kO5[0]),
                          PairConstant(kO1[2], kO1[3], kO5[3], kO5[2]));
    out.odd37 =
        OddOutputs<Shift>(p45lo, p45hi, p67lo, p67hi, PairConstant(kO3[0], kO3[1], kO7[1], kO7[0]),
                          PairConstant(kO3[2], kO3[3], kO7[3], kO7[2]));
    return out;
}

// 16-bit coefficients, each block's rows as [0|4], [2|6], [1|5], [3|7]
// (kVectorRowOrder).
struct TransformRows {
    Vector rows04, rows26, rows15, rows37;
};

// The transform of the blocks whose samples `top` (rows 0-3) and `bottom`
// (rows 4-7) hold, 32 bytes of each block per 256-bit block.
QUARNEL_VECTOR_INLINE TransformRows Transform(Vector top, Vector bottom) {
    // Rows widened to 16 bits as [r0|r2], [r1|r3], [r4|r6], [r5|r7]. The row
    // pass runs with its lanes in the row order 0, 1, 4, 5, 2, 3, 6, 7; it is
    // lane-parallel, so that order only decides which register holds which
    // row afterwards.
    const Vector zero = Zero();
    const Vector r02 = InterleaveLow8(top, zero);
    const Vector r13 = InterleaveHigh8(top, zero);
    const Vector r46 = InterleaveLow8(bottom, zero);
    const Vector r57 = InterleaveHigh8(bottom, zero);

    // Columns of the block: u0 = columns 0, 1; u1 = 2, 3; u2 = 4, 5; u3 = 6, 7.
    Vector u0, u1, u2, u3;
    TransposeHalves(r02, r13, r46, r57, u0, u1, u2, u3);
    const PassOutput rows =
        Butterfly<kConstBits - kPassBits>(Permute64<kInOrder>(u0), Permute64<kSwapped>(u3),
                                          Permute64<kSwapped>(u1), Permute64<kInOrder>(u2));
    // The level shift by 128: every other output of the row pass takes
    // differences of samples, in which it cancels, so it is only E0's
    // 8 * 128, taken off the unshifted sum of the row (at most 2040).
    const Vector levelShift = PairConstant(8 * 128, 8 * 128, 0, 0);
    const Vector even04 = ShiftLeft16<kPassBits>(Sub16(rows.even04, levelShift));

    // Registers [c0|c4], [c1|c5], [c2|c6], [c3|c7] of the workspace transpose
    // back to its rows, in the lane order of the row pass: u0 = rows 0, 1;
    // u1 = rows 4, 5; u2 = rows 2, 3; u3 = rows 6, 7.
    TransposeHalves(even04, rows.odd15, rows.even26, rows.odd37, u0, u1, u2, u3);
    const PassOutput columns =
        Butterfly<kConstBits + kPassBits>(Permute64<kInOrder>(u0), Permute64<kSwapped>(u3),
                                          Permute64<kSwapped>(u2), Permute64<kInOrder>(u1));
    TransformRows out;
    out.rows04 = ShiftRightSigned16<kPassBits>(Add16(columns.even04, Set16(2)));
    out.rows26 = columns.even26;
    out.rows15 = columns.odd15;
    out.rows37 = columns.odd37;
    return out;
}

// The reciprocal constants of one register of coefficients (QuantReciprocals).
struct ReciprocalRegister {
    Vector addend, multiplier, shiftMultiplier;
};

// sign(x) · floor((|x| + d/2) / d) for every lane, by two high-half products.
QUARNEL_VECTOR_INLINE Vector Quantize(Vector x, const ReciprocalRegister& r) {
    const Vector magnitude = Add16(Abs16(x), r.addend);
    const Vector quotient =
        MulHighUnsigned16(MulHighUnsigned16(magnitude, r.multiplier), r.shiftMultiplier);
    return CopySign16(quotient, x);
}

// The four registers' reciprocals, in the order of TransformRows.
struct ReciprocalRegisters {
    ReciprocalRegister rows04, rows26, rows15, rows37;
};

QUARNEL_VECTOR_INLINE TransformRows QuantizeRows(const TransformRows& rows,
                                                 const ReciprocalRegisters& r) {
    return {Quantize(rows.rows04, r.rows04), Quantize(rows.rows26, r.rows26),
            Quantize(rows.rows15, r.rows15), Quantize(rows.rows37, r.rows37)};
}
