// The AVX-512 transform and quantization of two blocks at once, always inlined
// into its callers. Each 512-bit register holds the AVX2 kernel's register for
// block A in its low half and the same register for block B in its high half;
// every cross-lane step of that kernel stays inside its 256-bit half here, so
// both blocks get exactly the AVX2 (and so the scalar) results. The quantized
// coefficients leave in zigzag order, gathered by word permutes.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "x86/forward_dct_avx2.h"
#include "x86/forward_dct_avx2_kernel.h"
#include "x86/vector_target.h"

namespace dct_avx512 {

// The reciprocals of two QuantTables side by side, entry for entry in the
// register order of the transform: register r of block A from
// entries[r][0..15], of block B from entries[r][16..31].
struct ReciprocalPair {
    uint16_t multiplier[4][32];
    uint16_t shiftMultiplier[4][32];
    uint16_t half[4][32];
};

inline void PairReciprocals(const QuantReciprocals& a, const QuantReciprocals& b,
                            ReciprocalPair* pair) {
    for (int r = 0; r < 4; ++r) {
        for (int i = 0; i < 16; ++i) {
            pair->multiplier[r][i] = a.multiplier[16 * r + i];
            pair->multiplier[r][16 + i] = b.multiplier[16 * r + i];
            pair->shiftMultiplier[r][i] = a.shiftMultiplier[16 * r + i];
            pair->shiftMultiplier[r][16 + i] = b.shiftMultiplier[16 * r + i];
            pair->half[r][i] = a.half[16 * r + i];
            pair->half[r][16 + i] = b.half[16 * r + i];
        }
    }
}

// Word permute indices from the registers X = [rows 0, 4, 2, 6] and
// Y = [rows 1, 5, 3, 7] of one block (128 bits a row) to zigzag positions
// 32h..32h+31: index i < 32 takes word i of X, 32 + i word i of Y.
struct ZigzagPermute {
    uint16_t index[2][32];
};

constexpr ZigzagPermute MakeZigzagPermute() {
    constexpr std::array<int, 8> kSlot = {0, 0, 2, 2, 1, 1, 3, 3};  // row -> 128-bit slot
    ZigzagPermute permute{};
    const std::array<int, 64> zigzag = dct_avx2::ZigzagWalk();
    for (int position = 0; position < 64; ++position) {
        const int row = zigzag[position] / 8;
        const int column = zigzag[position] % 8;
        permute.index[position / 32][position % 32] =
            static_cast<uint16_t>((row % 2) * 32 + kSlot[row] * 8 + column);
    }
    return permute;
}

inline constexpr ZigzagPermute kZigzagPermute = MakeZigzagPermute();

using dct_avx2::kConstBits;
using dct_avx2::kPassBits;

// dct_avx2::PairConstant in both halves.
QUARNEL_INLINE_AVX512 __m512i PairConstant(int16_t a, int16_t b, int16_t c, int16_t d) {
    return _mm512_broadcast_i64x4(_mm256_setr_epi16(a, b, a, b, a, b, a, b, c, d, c, d, c, d, c, d));
}

// The 128-bit halves of each 256-bit half swapped.
QUARNEL_INLINE_AVX512 __m512i SwapLanes(__m512i x) {
    return _mm512_shuffle_i64x2(x, x, 0xB1);
}

QUARNEL_INLINE_AVX512 void TransposeHalves(__m512i a, __m512i b, __m512i c, __m512i d, __m512i& u0,
                                           __m512i& u1, __m512i& u2, __m512i& u3) {
    const __m512i s0 = _mm512_unpacklo_epi16(a, b);
    const __m512i s1 = _mm512_unpackhi_epi16(a, b);
    const __m512i s2 = _mm512_unpacklo_epi16(c, d);
    const __m512i s3 = _mm512_unpackhi_epi16(c, d);
    u0 = _mm512_unpacklo_epi32(s0, s2);
    u1 = _mm512_unpackhi_epi32(s0, s2);
    u2 = _mm512_unpacklo_epi32(s1, s3);
    u3 = _mm512_unpackhi_epi32(s1, s3);
}

template <int Shift>
QUARNEL_INLINE_AVX512 __m512i Descale32(__m512i x) {
    return _mm512_srai_epi32(_mm512_add_epi32(x, _mm512_set1_epi32(1 << (Shift - 1))), Shift);
}

template <int Shift>
QUARNEL_INLINE_AVX512 __m512i OddOutputs(__m512i p45lo, __m512i p45hi, __m512i p67lo, __m512i p67hi,
                                         __m512i k45, __m512i k67) {
    const __m512i lo = _mm512_add_epi32(_mm512_madd_epi16(p45lo, k45), _mm512_madd_epi16(p67lo, k67));
    const __m512i hi = _mm512_add_epi32(_mm512_madd_epi16(p45hi, k45), _mm512_madd_epi16(p67hi, k67));
    return _mm512_packs_epi32(Descale32<Shift>(lo), Descale32<Shift>(hi));
}

struct PassOutput {
    __m512i even04, even26, odd15, odd37;
};

// dct_avx2::Butterfly on both blocks; see there for the layout and the ranges.
template <int Shift>
QUARNEL_INLINE_AVX512 PassOutput Butterfly(__m512i d01, __m512i d76, __m512i d32, __m512i d45) {
    using namespace dct_avx2;
    const __m512i t01 = _mm512_add_epi16(d01, d76);
    const __m512i t76 = _mm512_sub_epi16(d01, d76);
    const __m512i t32 = _mm512_add_epi16(d32, d45);
    const __m512i t45 = _mm512_sub_epi16(d32, d45);

    PassOutput out;
    const __m512i t10_11 = _mm512_add_epi16(t01, t32);
    const __m512i t13_12 = _mm512_sub_epi16(t01, t32);
    const __m512i t11_10 = SwapLanes(t10_11);
    out.even04 = _mm512_mask_blend_epi32(0xF0F0, _mm512_add_epi16(t10_11, t11_10),
                                         _mm512_sub_epi16(t11_10, t10_11));

    const __m512i t12_13 = SwapLanes(t13_12);
    const __m512i evenK = PairConstant(kEven2a, kEven2b, kEven6a, kEven6b);
    const __m512i evenLo = _mm512_madd_epi16(_mm512_unpacklo_epi16(t13_12, t12_13), evenK);
    const __m512i evenHi = _mm512_madd_epi16(_mm512_unpackhi_epi16(t13_12, t12_13), evenK);
    out.even26 = _mm512_packs_epi32(Descale32<Shift>(evenLo), Descale32<Shift>(evenHi));

    const __m512i t54 = SwapLanes(t45);
    const __m512i t67 = SwapLanes(t76);
    const __m512i p45lo = _mm512_unpacklo_epi16(t45, t54);
    const __m512i p45hi = _mm512_unpackhi_epi16(t45, t54);
    const __m512i p67lo = _mm512_unpacklo_epi16(t67, t76);
    const __m512i p67hi = _mm512_unpackhi_epi16(t67, t76);
    out.odd15 = OddOutputs<Shift>(p45lo, p45hi, p67lo, p67hi,
                                  PairConstant(kO1[0], kO1[1], kO5[1], kO5[0]),
                                  PairConstant(kO1[2], kO1[3], kO5[3], kO5[2]));
    out.odd37 = OddOutputs<Shift>(p45lo, p45hi, p67lo, p67hi,
                                  PairConstant(kO3[0], kO3[1], kO7[1], kO7[0]),
                                  PairConstant(kO3[2], kO3[3], kO7[3], kO7[2]));
    return out;
}

struct TransformRows {
    __m512i rows04, rows26, rows15, rows37;  // each half: rows [0|4], [2|6], [1|5], [3|7] of its block
};

QUARNEL_INLINE_AVX512 __m512i LoadHalves(const uint8_t* a, const uint8_t* b) {
    return _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a))),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), 1);
}

// dct_avx2::Transform on blocks a and b.
QUARNEL_INLINE_AVX512 TransformRows Transform(const uint8_t* a, const uint8_t* b) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i shift = _mm512_set1_epi16(128);
    const __m512i top = LoadHalves(a, b);
    const __m512i bottom = LoadHalves(a + 32, b + 32);
    const __m512i r02 = _mm512_sub_epi16(_mm512_unpacklo_epi8(top, zero), shift);
    const __m512i r13 = _mm512_sub_epi16(_mm512_unpackhi_epi8(top, zero), shift);
    const __m512i r46 = _mm512_sub_epi16(_mm512_unpacklo_epi8(bottom, zero), shift);
    const __m512i r57 = _mm512_sub_epi16(_mm512_unpackhi_epi8(bottom, zero), shift);

    constexpr int kInOrder = dct_avx2::kInOrder;
    constexpr int kSwapped = dct_avx2::kSwapped;
    __m512i u0, u1, u2, u3;
    TransposeHalves(r02, r13, r46, r57, u0, u1, u2, u3);
    const PassOutput rows = Butterfly<kConstBits - kPassBits>(
        _mm512_permutex_epi64(u0, kInOrder), _mm512_permutex_epi64(u3, kSwapped),
        _mm512_permutex_epi64(u1, kSwapped), _mm512_permutex_epi64(u2, kInOrder));
    const __m512i even04 = _mm512_slli_epi16(rows.even04, kPassBits);

    TransposeHalves(even04, rows.odd15, rows.even26, rows.odd37, u0, u1, u2, u3);
    const PassOutput columns = Butterfly<kConstBits + kPassBits>(
        _mm512_permutex_epi64(u0, kInOrder), _mm512_permutex_epi64(u3, kSwapped),
        _mm512_permutex_epi64(u2, kSwapped), _mm512_permutex_epi64(u1, kInOrder));
    TransformRows out;
    out.rows04 = _mm512_srai_epi16(_mm512_add_epi16(columns.even04, _mm512_set1_epi16(2)), kPassBits);
    out.rows26 = columns.even26;
    out.rows15 = columns.odd15;
    out.rows37 = columns.odd37;
    return out;
}

// dct_avx2::Quantize on 32 coefficients. A zero x gives the quotient 0
// (d/2 < d), so negating the quotients of negative x alone equals the sign step.
QUARNEL_INLINE_AVX512 __m512i Quantize(__m512i x, const ReciprocalPair* reciprocals, int r) {
    const __m512i half = _mm512_loadu_si512(reciprocals->half[r]);
    const __m512i multiplier = _mm512_loadu_si512(reciprocals->multiplier[r]);
    const __m512i shiftMultiplier = _mm512_loadu_si512(reciprocals->shiftMultiplier[r]);
    const __m512i magnitude = _mm512_add_epi16(_mm512_abs_epi16(x), half);
    const __m512i high = _mm512_mulhi_epu16(magnitude, multiplier);
    const __m512i corrected =
        _mm512_add_epi16(high, _mm512_srli_epi16(_mm512_sub_epi16(magnitude, high), 1));
    const __m512i quotient = _mm512_mulhi_epu16(corrected, shiftMultiplier);
    return _mm512_mask_sub_epi16(quotient, _mm512_movepi16_mask(x), _mm512_setzero_si512(), quotient);
}

// One block's 64 coefficients in zigzag order from its registers X and Y
// (see ZigzagPermute); returns the mask of nonzero positions.
QUARNEL_INLINE_AVX512 uint64_t StoreZigzag(__m512i x, __m512i y, int16_t* zigzag) {
    const __m512i low = _mm512_permutex2var_epi16(x, _mm512_loadu_si512(kZigzagPermute.index[0]), y);
    const __m512i high = _mm512_permutex2var_epi16(x, _mm512_loadu_si512(kZigzagPermute.index[1]), y);
    _mm512_storeu_si512(zigzag, low);
    _mm512_storeu_si512(zigzag + 32, high);
    const __m512i zero = _mm512_setzero_si512();
    return uint64_t{_mm512_cmpneq_epi16_mask(low, zero)} |
           (uint64_t{_mm512_cmpneq_epi16_mask(high, zero)} << 32);
}

// The quantized DC of a block of one value s: 64 (s - 128), as the transform
// gives, divided by the same reciprocal steps as the vector lanes.
QUARNEL_INLINE_AVX512 int16_t FlatDc(uint8_t sample, const ReciprocalPair* reciprocals, int half) {
    const int32_t dc = 64 * (int32_t{sample} - 128);
    const uint32_t magnitude =
        static_cast<uint32_t>(dc < 0 ? -dc : dc) + reciprocals->half[0][16 * half];
    const uint32_t high = (magnitude * reciprocals->multiplier[0][16 * half]) >> 16;
    const uint32_t quotient =
        ((high + ((magnitude - high) >> 1)) * reciprocals->shiftMultiplier[0][16 * half]) >> 16;
    return static_cast<int16_t>(dc < 0 ? -static_cast<int32_t>(quotient) : quotient);
}

QUARNEL_INLINE_AVX512 bool IsFlat(const uint8_t* samples) {
    const __m512i all = _mm512_loadu_si512(samples);
    return _mm512_cmpneq_epi8_mask(all, _mm512_set1_epi8(static_cast<char>(samples[0]))) == 0;
}

QUARNEL_INLINE_AVX512 uint64_t StoreFlat(int16_t dc, int16_t* zigzag) {
    _mm512_storeu_si512(zigzag, _mm512_setzero_si512());
    _mm512_storeu_si512(zigzag + 32, _mm512_setzero_si512());
    zigzag[0] = dc;
    return dc != 0 ? 1 : 0;
}

// Transforms and quantizes blocks a and b; stores their coefficients in zigzag
// order and their nonzero masks. Two blocks of one value each (blank paper)
// take a scalar shortcut with the same results.
QUARNEL_INLINE_AVX512 void TransformQuantizePair(const uint8_t* a, const uint8_t* b,
                                                 const ReciprocalPair* reciprocals,
                                                 int16_t* zigzagA, int16_t* zigzagB,
                                                 uint64_t* maskA, uint64_t* maskB) {
    if (IsFlat(a) && IsFlat(b)) {
        *maskA = StoreFlat(FlatDc(a[0], reciprocals, 0), zigzagA);
        *maskB = StoreFlat(FlatDc(b[0], reciprocals, 1), zigzagB);
        return;
    }
    const TransformRows rows = Transform(a, b);
    const __m512i q04 = Quantize(rows.rows04, reciprocals, 0);
    const __m512i q26 = Quantize(rows.rows26, reciprocals, 1);
    const __m512i q15 = Quantize(rows.rows15, reciprocals, 2);
    const __m512i q37 = Quantize(rows.rows37, reciprocals, 3);
    // [rows 0, 4, 2, 6] and [rows 1, 5, 3, 7] of each block.
    *maskA = StoreZigzag(_mm512_shuffle_i64x2(q04, q26, 0x44), _mm512_shuffle_i64x2(q15, q37, 0x44),
                         zigzagA);
    *maskB = StoreZigzag(_mm512_shuffle_i64x2(q04, q26, 0xEE), _mm512_shuffle_i64x2(q15, q37, 0xEE),
                         zigzagB);
}

}  // namespace dct_avx512
