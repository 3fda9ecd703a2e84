// The AVX2 transform and quantization kernels, always inlined into their
// callers: the entry points of forward_dct_avx2.cpp and the AVX2 MCU loop,
// which keeps the constants of the block loop in registers.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "x86/forward_dct_avx2.h"
#include "x86/vector_target.h"

namespace dct_avx2 {

// Register layout. Rows of 8 signed 16-bit values, two per 256-bit register:
// the transform leaves its output rows as [0|4], [2|6], [1|5], [3|7].
inline constexpr std::array<int, 8> kRegisterRows = {0, 4, 2, 6, 1, 5, 3, 7};

// Natural index of each entry of a register-ordered array of 64.
constexpr int RegisterOrderIndex(int entry) {
    return kRegisterRows[entry / 8] * 8 + entry % 8;
}

// The zigzag sequence of ITU T.81 Figure A.6, walked along the anti-diagonals:
// even diagonals run upward (row falling), odd ones downward.
constexpr std::array<int, 64> ZigzagWalk() {
    std::array<int, 64> order{};
    int position = 0;
    for (int diagonal = 0; diagonal < 15; ++diagonal) {
        const int low = diagonal < 8 ? 0 : diagonal - 7;
        const int high = diagonal < 8 ? diagonal : 7;
        for (int step = 0; step <= high - low; ++step) {
            const int row = diagonal % 2 == 0 ? high - step : low + step;
            order[position++] = row * 8 + (diagonal - row);
        }
    }
    return order;
}

// Byte shuffles that gather the per-coefficient zero flags into zigzag order.
// The flags arrive as four 16-byte chunks (rows 0-1, 2-3, 4-5, 6-7), each
// broadcast to both lanes; output half h holds zigzag positions 32h..32h+31 and
// takes each byte from the one chunk that holds it (0x80 yields 0 elsewhere).
struct ZigzagGather {
    alignas(32) uint8_t index[2][4][32];
};

constexpr ZigzagGather MakeZigzagGather() {
    ZigzagGather gather{};
    const std::array<int, 64> zigzag = ZigzagWalk();
    for (int half = 0; half < 2; ++half) {
        for (int chunk = 0; chunk < 4; ++chunk) {
            for (int byte = 0; byte < 32; ++byte) {
                const int natural = zigzag[32 * half + byte];
                const int row = natural / 8;
                gather.index[half][chunk][byte] =
                    row / 2 == chunk ? uint8_t((row % 2) * 8 + natural % 8) : uint8_t(0x80);
            }
        }
    }
    return gather;
}

inline constexpr ZigzagGather kZigzagGather = MakeZigzagGather();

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

// A 256-bit constant of 16-bit pairs: (a, b) repeated in the low lane, (c, d) in the high lane.
QUARNEL_INLINE_AVX2 __m256i PairConstant(int16_t a, int16_t b, int16_t c, int16_t d) {
    return _mm256_setr_epi16(a, b, a, b, a, b, a, b, c, d, c, d, c, d, c, d);
}

// Transposes eight vectors of eight 16-bit values given as a = [x0|x4],
// b = [x1|x5], c = [x2|x6], d = [x3|x7], where y_j[i] = x_i[j]. The results
// stay as four vectors of 32-bit pairs: u0 holds y0 and y1, u1 y2 and y3,
// u2 y4 and y5, u3 y6 and y7, each as [y_lo(0..3), y'_lo | y_hi(4..7), y'_hi].
QUARNEL_INLINE_AVX2 void TransposeHalves(__m256i a, __m256i b, __m256i c, __m256i d, __m256i& u0,
                                         __m256i& u1, __m256i& u2, __m256i& u3) {
    const __m256i s0 = _mm256_unpacklo_epi16(a, b);
    const __m256i s1 = _mm256_unpackhi_epi16(a, b);
    const __m256i s2 = _mm256_unpacklo_epi16(c, d);
    const __m256i s3 = _mm256_unpackhi_epi16(c, d);
    u0 = _mm256_unpacklo_epi32(s0, s2);
    u1 = _mm256_unpackhi_epi32(s0, s2);
    u2 = _mm256_unpacklo_epi32(s1, s3);
    u3 = _mm256_unpackhi_epi32(s1, s3);
}

// [y|y'] and [y'|y] from a TransposeHalves result.
constexpr int kInOrder = 0xD8;   // 64-bit elements 0, 2, 1, 3
constexpr int kSwapped = 0x8D;   // 64-bit elements 1, 3, 0, 2

template <int Shift>
QUARNEL_INLINE_AVX2 __m256i Descale32(__m256i x) {
    return _mm256_srai_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1 << (Shift - 1))), Shift);
}

// Two madds over interleaved input pairs, descaled and packed back to 16 bits.
template <int Shift>
QUARNEL_INLINE_AVX2 __m256i OddOutputs(__m256i p45lo, __m256i p45hi, __m256i p67lo, __m256i p67hi,
                                       __m256i k45, __m256i k67) {
    const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(p45lo, k45), _mm256_madd_epi16(p67lo, k67));
    const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(p45hi, k45), _mm256_madd_epi16(p67hi, k67));
    return _mm256_packs_epi32(Descale32<Shift>(lo), Descale32<Shift>(hi));
}

struct PassOutput {
    __m256i even04;  // [E0|E4], not yet scaled
    __m256i even26;  // [E2|E6], descaled
    __m256i odd15;   // [O1|O5], descaled
    __m256i odd37;   // [O3|O7], descaled
};

// One pass of the butterfly on eight vectors d0..d7 given as [d0|d1], [d7|d6],
// [d3|d2], [d4|d5]; every lane is an independent one-dimensional transform.
// The 16-bit sums cannot overflow for 8-bit samples: the row pass sees inputs
// of -128..127, the column pass inputs within ±4096, whose largest sum (E0 of
// the DC column) lies in -32768..32512.
template <int Shift>
QUARNEL_INLINE_AVX2 PassOutput Butterfly(__m256i d01, __m256i d76, __m256i d32, __m256i d45) {
    const __m256i t01 = _mm256_add_epi16(d01, d76);  // [t0|t1]
    const __m256i t76 = _mm256_sub_epi16(d01, d76);  // [t7|t6]
    const __m256i t32 = _mm256_add_epi16(d32, d45);  // [t3|t2]
    const __m256i t45 = _mm256_sub_epi16(d32, d45);  // [t4|t5]

    PassOutput out;
    const __m256i t10_11 = _mm256_add_epi16(t01, t32);  // [t10|t11]
    const __m256i t13_12 = _mm256_sub_epi16(t01, t32);  // [t13|t12]
    const __m256i t11_10 = _mm256_permute2x128_si256(t10_11, t10_11, 0x01);
    out.even04 = _mm256_blend_epi32(_mm256_add_epi16(t10_11, t11_10),
                                    _mm256_sub_epi16(t11_10, t10_11), 0xF0);

    const __m256i t12_13 = _mm256_permute2x128_si256(t13_12, t13_12, 0x01);
    // Low lane pairs (t13, t12) give E2, high lane pairs (t12, t13) give E6.
    const __m256i evenK = PairConstant(kEven2a, kEven2b, kEven6a, kEven6b);
    const __m256i evenLo = _mm256_madd_epi16(_mm256_unpacklo_epi16(t13_12, t12_13), evenK);
    const __m256i evenHi = _mm256_madd_epi16(_mm256_unpackhi_epi16(t13_12, t12_13), evenK);
    out.even26 = _mm256_packs_epi32(Descale32<Shift>(evenLo), Descale32<Shift>(evenHi));

    // Low lanes pair (t4, t5) and (t6, t7); high lanes (t5, t4) and (t7, t6).
    const __m256i t54 = _mm256_permute2x128_si256(t45, t45, 0x01);
    const __m256i t67 = _mm256_permute2x128_si256(t76, t76, 0x01);
    const __m256i p45lo = _mm256_unpacklo_epi16(t45, t54);
    const __m256i p45hi = _mm256_unpackhi_epi16(t45, t54);
    const __m256i p67lo = _mm256_unpacklo_epi16(t67, t76);
    const __m256i p67hi = _mm256_unpackhi_epi16(t67, t76);
    out.odd15 = OddOutputs<Shift>(p45lo, p45hi, p67lo, p67hi,
                                  PairConstant(kO1[0], kO1[1], kO5[1], kO5[0]),
                                  PairConstant(kO1[2], kO1[3], kO5[3], kO5[2]));
    out.odd37 = OddOutputs<Shift>(p45lo, p45hi, p67lo, p67hi,
                                  PairConstant(kO3[0], kO3[1], kO7[1], kO7[0]),
                                  PairConstant(kO3[2], kO3[3], kO7[3], kO7[2]));
    return out;
}

struct TransformRows {
    __m256i rows04, rows26, rows15, rows37;  // 16-bit coefficients, rows [0|4], [2|6], [1|5], [3|7]
};

QUARNEL_INLINE_AVX2 TransformRows Transform(const uint8_t* samples) {
    // Bytes of rows 0-3 and 4-7, widened to 16 bits as [r0|r2], [r1|r3],
    // [r4|r6], [r5|r7] and level-shifted by 128. The row pass runs with its
    // lanes in the row order 0, 1, 4, 5, 2, 3, 6, 7; it is lane-parallel, so
    // that order only decides which register holds which row afterwards.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i shift = _mm256_set1_epi16(128);
    const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples));
    const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 32));
    const __m256i r02 = _mm256_sub_epi16(_mm256_unpacklo_epi8(top, zero), shift);
    const __m256i r13 = _mm256_sub_epi16(_mm256_unpackhi_epi8(top, zero), shift);
    const __m256i r46 = _mm256_sub_epi16(_mm256_unpacklo_epi8(bottom, zero), shift);
    const __m256i r57 = _mm256_sub_epi16(_mm256_unpackhi_epi8(bottom, zero), shift);

    // Columns of the block: u0 = columns 0, 1; u1 = 2, 3; u2 = 4, 5; u3 = 6, 7.
    __m256i u0, u1, u2, u3;
    TransposeHalves(r02, r13, r46, r57, u0, u1, u2, u3);
    const PassOutput rows = Butterfly<kConstBits - kPassBits>(
        _mm256_permute4x64_epi64(u0, kInOrder), _mm256_permute4x64_epi64(u3, kSwapped),
        _mm256_permute4x64_epi64(u1, kSwapped), _mm256_permute4x64_epi64(u2, kInOrder));
    const __m256i even04 = _mm256_slli_epi16(rows.even04, kPassBits);

    // Registers [c0|c4], [c1|c5], [c2|c6], [c3|c7] of the workspace transpose
    // back to its rows, in the lane order of the row pass: u0 = rows 0, 1;
    // u1 = rows 4, 5; u2 = rows 2, 3; u3 = rows 6, 7.
    TransposeHalves(even04, rows.odd15, rows.even26, rows.odd37, u0, u1, u2, u3);
    const PassOutput columns = Butterfly<kConstBits + kPassBits>(
        _mm256_permute4x64_epi64(u0, kInOrder), _mm256_permute4x64_epi64(u3, kSwapped),
        _mm256_permute4x64_epi64(u2, kSwapped), _mm256_permute4x64_epi64(u1, kInOrder));
    TransformRows out;
    out.rows04 = _mm256_srai_epi16(_mm256_add_epi16(columns.even04, _mm256_set1_epi16(2)), kPassBits);
    out.rows26 = columns.even26;
    out.rows15 = columns.odd15;
    out.rows37 = columns.odd37;
    return out;
}

QUARNEL_INLINE_AVX2 __m256i LoadEntries(const uint16_t* entries) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entries));
}

// Sign(x) · floor((|x| + d/2) / d) for sixteen coefficients; |x| + d/2 stays
// below 2^16 for every 16-bit x and every divisor up to 2040.
QUARNEL_INLINE_AVX2 __m256i Quantize(__m256i x, const QuantReciprocals* reciprocals, int entry) {
    const __m256i half = LoadEntries(reciprocals->half + entry);
    const __m256i multiplier = LoadEntries(reciprocals->multiplier + entry);
    const __m256i shiftMultiplier = LoadEntries(reciprocals->shiftMultiplier + entry);
    const __m256i magnitude = _mm256_add_epi16(_mm256_abs_epi16(x), half);
    const __m256i high = _mm256_mulhi_epu16(magnitude, multiplier);
    const __m256i corrected =
        _mm256_add_epi16(high, _mm256_srli_epi16(_mm256_sub_epi16(magnitude, high), 1));
    const __m256i quotient = _mm256_mulhi_epu16(corrected, shiftMultiplier);
    return _mm256_sign_epi16(quotient, x);
}

QUARNEL_INLINE_AVX2 TransformRows QuantizeRows(const TransformRows& rows,
                                              const QuantReciprocals* reciprocals) {
    return {Quantize(rows.rows04, reciprocals, 0), Quantize(rows.rows26, reciprocals, 16),
            Quantize(rows.rows15, reciprocals, 32), Quantize(rows.rows37, reciprocals, 48)};
}

QUARNEL_INLINE_AVX2 void StoreRowPair(int16_t* block, __m256i rows, int upperRow, int lowerRow) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * upperRow), _mm256_castsi256_si128(rows));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * lowerRow),
                     _mm256_extracti128_si256(rows, 1));
}

QUARNEL_INLINE_AVX2 void StoreNatural(int16_t* block, const TransformRows& rows) {
    StoreRowPair(block, rows.rows04, 0, 4);
    StoreRowPair(block, rows.rows26, 2, 6);
    StoreRowPair(block, rows.rows15, 1, 5);
    StoreRowPair(block, rows.rows37, 3, 7);
}

QUARNEL_INLINE_AVX2 __m256i LoadRowPair(const int16_t* block, int upperRow, int lowerRow) {
    const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * upperRow));
    const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * lowerRow));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(upper), lower, 1);
}

QUARNEL_INLINE_AVX2 TransformRows LoadNatural(const int16_t* block) {
    return {LoadRowPair(block, 0, 4), LoadRowPair(block, 2, 6), LoadRowPair(block, 1, 5),
            LoadRowPair(block, 3, 7)};
}

QUARNEL_INLINE_AVX2 uint64_t ZigzagNonzeroMask(const TransformRows& rows) {
    const __m256i zero = _mm256_setzero_si256();
    // 0xFF bytes for zero coefficients: [r0 r1 | r4 r5] and [r2 r3 | r6 r7].
    const __m256i flags0145 = _mm256_packs_epi16(_mm256_cmpeq_epi16(rows.rows04, zero),
                                                 _mm256_cmpeq_epi16(rows.rows15, zero));
    const __m256i flags2367 = _mm256_packs_epi16(_mm256_cmpeq_epi16(rows.rows26, zero),
                                                 _mm256_cmpeq_epi16(rows.rows37, zero));
    const __m256i chunks[4] = {_mm256_permute2x128_si256(flags0145, flags0145, 0x00),
                               _mm256_permute2x128_si256(flags2367, flags2367, 0x00),
                               _mm256_permute2x128_si256(flags0145, flags0145, 0x11),
                               _mm256_permute2x128_si256(flags2367, flags2367, 0x11)};
    uint64_t zeroMask = 0;
    for (int half = 0; half < 2; ++half) {
        __m256i gathered = zero;
        for (int chunk = 0; chunk < 4; ++chunk) {
            const __m256i index = _mm256_load_si256(
                reinterpret_cast<const __m256i*>(kZigzagGather.index[half][chunk]));
            gathered = _mm256_or_si256(gathered, _mm256_shuffle_epi8(chunks[chunk], index));
        }
        zeroMask |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(gathered))} << (32 * half);
    }
    return ~zeroMask;
}


// A block of one value (blank paper, flat fills) has 63 zero AC coefficients
// and the DC coefficient 64 (s - 128), exactly as the transform gives; its
// quantization uses the same reciprocal steps as the vector lanes.
QUARNEL_INLINE_AVX2 bool QuantizeFlatBlock(const uint8_t* samples, const QuantReciprocals* reciprocals,
                                           int16_t* coefficients, uint64_t* mask) {
    const __m256i first = _mm256_set1_epi8(static_cast<char>(samples[0]));
    const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples));
    const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 32));
    const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi8(top, first), _mm256_cmpeq_epi8(bottom, first));
    if (_mm256_movemask_epi8(same) != -1) {
        return false;
    }
    const int32_t dc = 64 * (int32_t{samples[0]} - 128);
    const uint32_t magnitude = static_cast<uint32_t>(dc < 0 ? -dc : dc) + reciprocals->half[0];
    const uint32_t high = (magnitude * reciprocals->multiplier[0]) >> 16;
    const uint32_t quotient = ((high + ((magnitude - high) >> 1)) * reciprocals->shiftMultiplier[0]) >> 16;
    const __m256i zero = _mm256_setzero_si256();
    for (int i = 0; i < 64; i += 16) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(coefficients + i), zero);
    }
    coefficients[0] = static_cast<int16_t>(dc < 0 ? -static_cast<int32_t>(quotient) : quotient);
    *mask = quotient != 0 ? 1 : 0;
    return true;
}



// The fused transform and quantization of one block: natural-order
// coefficients out, nonzero mask in zigzag order returned.
QUARNEL_INLINE_AVX2 uint64_t TransformQuantize(const uint8_t* samples,
                                               const QuantReciprocals* reciprocals,
                                               int16_t* coefficients) {
    uint64_t flatMask;
    if (QuantizeFlatBlock(samples, reciprocals, coefficients, &flatMask)) {
        return flatMask;
    }
    const TransformRows quantized = QuantizeRows(Transform(samples), reciprocals);
    StoreNatural(coefficients, quantized);
    return ZigzagNonzeroMask(quantized);
}

}  // namespace dct_avx2
