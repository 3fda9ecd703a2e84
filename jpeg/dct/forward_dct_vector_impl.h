// The forward DCT and quantization of ForwardDct and QuantizeBlock in 16-bit
// vector lanes, written once over the operations of a width
// (x86/vector_ops_*.h). Each 256-bit block of a vector holds one 8x8 block
// of samples; a 512-bit vector transforms two blocks at once. Every result
// equals the scalar one exactly.
//
// Included by the transform files and the MCU loops of both widths
// (forward_dct_avx*.cpp, encode_mcus_avx*.cpp) inside their anonymous
// namespace and target, after their width's operations; the including file
// first includes dct/transform_constants.h and context/block_layout.h.

// The transform's constants (transform_constants.h) pre-summed so that each
// output is a sum of products of two inputs, one multiply-add per input pair.
// E2 = t13 (c6 + (c2 - c6)) + t12 c6 and E6 = t13 c6 + t12 (c6 - (c2 + c6)).
constexpr int16_t kEven2a = kFixC6 + kFixC2MinusC6, kEven2b = kFixC6;
constexpr int16_t kEven6a = kFixC6 - kFixC2PlusC6, kEven6b = kFixC6;
// Odd outputs as sums over t4..t7 of the products of ForwardDct's butterfly,
// O_k = t4 k[0] + t5 k[1] + t6 k[2] + t7 k[3]: for example
// O1 = t7 kFixT7 + z1 (-kFixC3MinusC7) + z4 (-kFixC3MinusC5) + z5 kFixC3, with
// z1 = t4 + t7, z4 = t5 + t7 and z5 = t4 + t5 + t6 + t7.
constexpr int16_t kO1[4] = {kFixC3 - kFixC3MinusC7, kFixC3 - kFixC3MinusC5, kFixC3,
                            kFixC3 + kFixT7 - kFixC3MinusC7 - kFixC3MinusC5};
constexpr int16_t kO3[4] = {kFixC3 - kFixC3PlusC5, kFixC3 - kFixC1PlusC3,
                            kFixC3 + kFixT6 - kFixC1PlusC3 - kFixC3PlusC5, kFixC3};
constexpr int16_t kO5[4] = {kFixC3, kFixC3 + kFixT5 - kFixC1PlusC3 - kFixC3MinusC5,
                            kFixC3 - kFixC1PlusC3, kFixC3 - kFixC3MinusC5};
constexpr int16_t kO7[4] = {kFixC3 + kFixT4 - kFixC3MinusC7 - kFixC3PlusC5, kFixC3,
                            kFixC3 - kFixC3PlusC5, kFixC3 - kFixC3MinusC7};

// The butterflies work on registers in "chunk form": C(a, b) holds eight
// 16-bit values a(0..7) and b(0..7), one per lane of the one-dimensional
// transforms, as [a0-3, b0-3 | a4-7, b4-7] in each 256-bit block. Exchanging
// a and b, joining them and pairing them up are then shuffles inside 128 bits.

// Transposes eight rows of eight 16-bit values given as a = [x0|x4],
// b = [x1|x5], c = [x2|x6], d = [x3|x7] (128 bits each), where y_j[i] = x_i[j].
// The results come out in chunk form: u0 = C(y0, y1), u1 = C(y2, y3),
// u2 = C(y4, y5), u3 = C(y6, y7). Given four chunk-form registers C(m0, m4),
// C(m1, m5), C(m2, m6), C(m3, m7) instead, each 128-bit half is transposed on
// its own, and the results hold the columns of m, four values each.
QUARNEL_VECTOR_INLINE void Transpose(Vector a, Vector b, Vector c, Vector d, Vector& u0, Vector& u1,
                                     Vector& u2, Vector& u3) {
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

// a * k0 + b * k1 for every lane, from pairs (a, b) in 32-bit lanes.
QUARNEL_VECTOR_INLINE Vector PairProducts(Vector pairs, int16_t k0, int16_t k1) {
    return MulAddPairs16(pairs, PairConstant(k0, k1));
}

// Two outputs of the butterfly, descaled and narrowed into C(first, second).
template <int Shift>
QUARNEL_VECTOR_INLINE Vector NarrowPair(Vector first, Vector second) {
    return Pack32(Descale32<Shift>(first), Descale32<Shift>(second));
}

struct PassOutput {
    Vector even04;  // C(E0, E4), not yet scaled
    Vector even26;  // C(E2, E6), descaled
    Vector odd15;   // C(O1, O5), descaled
    Vector odd37;   // C(O3, O7), descaled
};

// One pass of the butterfly on eight vectors d0..d7 given as C(d0, d1),
// C(d7, d6), C(d3, d2), C(d4, d5); every lane is an independent
// one-dimensional transform. The 16-bit sums cannot overflow for 8-bit
// samples: the row pass sees inputs of 0..255 (the level shift is applied to
// its outputs), the column pass inputs within ±4096, whose largest sum (E0 of
// the DC column) lies in -32768..32512.
template <int Shift>
QUARNEL_VECTOR_INLINE PassOutput Butterfly(Vector d01, Vector d76, Vector d32, Vector d45) {
    const Vector t01 = Add16(d01, d76);  // C(t0, t1)
    const Vector t76 = Sub16(d01, d76);  // C(t7, t6)
    const Vector t32 = Add16(d32, d45);  // C(t3, t2)
    const Vector t45 = Sub16(d32, d45);  // C(t4, t5)

    PassOutput out;
    const Vector t10_11 = Add16(t01, t32);  // C(t10, t11)
    const Vector t13_12 = Sub16(t01, t32);  // C(t13, t12)
    const Vector t11_10 = SwapChunks(t10_11);
    out.even04 = JoinChunks(Add16(t10_11, t11_10), Sub16(t11_10, t10_11));

    // Pairs (t13, t12): E2 = t13 k2a + t12 k2b, E6 = t12 k6a + t13 k6b.
    const Vector p13_12 = PairChunks(t13_12);
    out.even26 = NarrowPair<Shift>(PairProducts(p13_12, kEven2a, kEven2b),
                                   PairProducts(p13_12, kEven6b, kEven6a));

    // Pairs (t4, t5) and (t7, t6): O_k = t4 k[0] + t5 k[1] + t6 k[2] + t7 k[3].
    const Vector p45 = PairChunks(t45);
    const Vector p76 = PairChunks(t76);
    auto odd = [&](const int16_t* k) {
        return Add32(PairProducts(p45, k[0], k[1]), PairProducts(p76, k[3], k[2]));
    };
    out.odd15 = NarrowPair<Shift>(odd(kO1), odd(kO5));
    out.odd37 = NarrowPair<Shift>(odd(kO3), odd(kO7));
    return out;
}

// 16-bit coefficients of each block in the vector row layout
// (context/block_layout.h): rows 0 and 4, 2 and 6, 1 and 5, 3 and 7, each
// pair in chunk form.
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

    // Columns of the block: u0 = C(column 0, column 1), ... u3 = C(6, 7).
    Vector u0, u1, u2, u3;
    Transpose(r02, r13, r46, r57, u0, u1, u2, u3);
    const PassOutput rows =
        Butterfly<kConstBits - kPassBits>(u0, SwapChunks(u3), SwapChunks(u1), u2);
    // The level shift by 128: every other output of the row pass takes
    // differences of samples, in which it cancels, so it is only E0's
    // 8 * 128, taken off the unshifted sum of the row (at most 2040).
    const Vector levelShift = ChunkConstant(8 * 128, 0);
    const Vector even04 = ShiftLeft16<kPassBits>(Sub16(rows.even04, levelShift));

    // Back to rows, four columns to each 128 bits: v0 holds rows 0 and 1
    // (columns 0-3) and 2 and 3 in its second half, v2 the same rows' columns
    // 4-7; v1 and v3 rows 4, 5 and 6, 7 alike (the row pass's lane order).
    Vector v0, v1, v2, v3;
    Transpose(even04, rows.odd15, rows.even26, rows.odd37, v0, v1, v2, v3);
    const PassOutput columns = Butterfly<kConstBits + kPassBits>(
        JoinLowHalves(v0, v2), SwapChunks(JoinHighHalves(v1, v3)),
        SwapChunks(JoinHighHalves(v0, v2)), JoinLowHalves(v1, v3));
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
