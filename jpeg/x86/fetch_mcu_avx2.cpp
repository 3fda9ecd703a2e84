#include "x86/fetch_mcu_avx2.h"

#include <immintrin.h>

#include <array>
#include <cstring>

#include "pixels/fetch_mcu.h"
#include "quarnel.h"
#include "x86/vector_target.h"
#include "x86/whole_mcu.h"

namespace {

// Sixteen pixels as 16-bit channel values: lane 0 holds the eight pixels of
// one load, lane 1 those of the other.
struct Channels {
    __m256i r, g, b;
};

// pshufb indices that pick one channel of eight packed pixels into 16-bit
// lanes. Pixel k's channel byte is at BytesPerPixel * k + offset; bytes up to
// 15 come from the first 16-byte load, the rest from the second, which starts
// `secondLoad` bytes later. 0x80 writes a zero byte (the high byte of each lane).
struct ChannelShuffle {
    alignas(32) uint8_t first[32];
    alignas(32) uint8_t second[32];
};

constexpr ChannelShuffle MakeChannelShuffle(int bytesPerPixel, int offset, int secondLoad) {
    ChannelShuffle shuffle{};
    for (int lane = 0; lane < 2; ++lane) {
        for (int k = 0; k < 8; ++k) {
            const int byte = bytesPerPixel * k + offset;
            const bool inFirst = byte < 16;
            shuffle.first[16 * lane + 2 * k] = inFirst ? uint8_t(byte) : uint8_t(0x80);
            shuffle.second[16 * lane + 2 * k] = inFirst ? uint8_t(0x80) : uint8_t(byte - secondLoad);
            shuffle.first[16 * lane + 2 * k + 1] = 0x80;
            shuffle.second[16 * lane + 2 * k + 1] = 0x80;
        }
    }
    return shuffle;
}

QUARNEL_INLINE_AVX2 __m256i LoadTwo(const uint8_t* first, const uint8_t* second) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
}

QUARNEL_INLINE_AVX2 __m256i PickChannel(__m256i first, __m256i second, const ChannelShuffle& s) {
    return _mm256_or_si256(
        _mm256_shuffle_epi8(first, _mm256_load_si256(reinterpret_cast<const __m256i*>(s.first))),
        _mm256_shuffle_epi8(second, _mm256_load_si256(reinterpret_cast<const __m256i*>(s.second))));
}

// 24- and 32-bit pixels. Eight 24-bit pixels are 24 bytes, read as bytes 0-15
// and 8-23; eight 32-bit pixels as bytes 0-15 and 16-31: no load reaches past
// the eighth pixel's last byte.
template <int BytesPerPixel, bool BlueFirst>
struct BytePixels {
    static constexpr uint32_t kBytesPerPixel = BytesPerPixel;
    static constexpr int kSecondLoad = BytesPerPixel == 3 ? 8 : 16;
    static constexpr ChannelShuffle kRed = MakeChannelShuffle(BytesPerPixel, BlueFirst ? 2 : 0, kSecondLoad);
    static constexpr ChannelShuffle kGreen = MakeChannelShuffle(BytesPerPixel, 1, kSecondLoad);
    static constexpr ChannelShuffle kBlue = MakeChannelShuffle(BytesPerPixel, BlueFirst ? 0 : 2, kSecondLoad);

    QUARNEL_INLINE_AVX2 static Channels Load(const uint8_t* first, const uint8_t* second) {
        const __m256i a = LoadTwo(first, second);
        const __m256i b = LoadTwo(first + kSecondLoad, second + kSecondLoad);
        return {PickChannel(a, b, kRed), PickChannel(a, b, kGreen), PickChannel(a, b, kBlue)};
    }
};

// 16-bit 5-5-5 pixels, little-endian; a field becomes a channel by *8 and bit 15 is ignored.
template <bool BlueFirst>
struct Pixels555 {
    static constexpr uint32_t kBytesPerPixel = 2;

    QUARNEL_INLINE_AVX2 static Channels Load(const uint8_t* first, const uint8_t* second) {
        const __m256i value = LoadTwo(first, second);
        const __m256i field = _mm256_set1_epi16(0x1F << 3);
        const __m256i low = _mm256_and_si256(_mm256_slli_epi16(value, 3), field);
        const __m256i middle = _mm256_and_si256(_mm256_srli_epi16(value, 2), field);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(value, 7), field);
        return BlueFirst ? Channels{high, middle, low} : Channels{low, middle, high};
    }
};

struct Converted {
    __m256i y, cb, cr;  // 16-bit samples 0..255
};

// RgbToYCbCr on sixteen pixels in 16-bit lanes.
// Y: 77R + 150G + 29B + 128 is at most 65408, so it fits an unsigned lane.
// Cb: with v = 128B - 43R - 85G (within ±32640, a signed lane),
// ((v + 128) >> 8) + 128 = ((v >> 1) + 64 + 16384) >> 7, which stays within
// 128..32768 unsigned; its result 256 (pure blue) is limited to 255. Cr alike.
QUARNEL_INLINE_AVX2 Converted Convert(const Channels& c) {
    const __m256i y = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(c.r, _mm256_set1_epi16(77)),
                                          _mm256_mullo_epi16(c.g, _mm256_set1_epi16(150))),
                         _mm256_add_epi16(_mm256_mullo_epi16(c.b, _mm256_set1_epi16(29)),
                                          _mm256_set1_epi16(128))),
        8);
    const __m256i bias = _mm256_set1_epi16(64 + 16384);
    const __m256i limit = _mm256_set1_epi16(255);
    const __m256i vb = _mm256_sub_epi16(
        _mm256_slli_epi16(c.b, 7), _mm256_add_epi16(_mm256_mullo_epi16(c.r, _mm256_set1_epi16(43)),
                                                    _mm256_mullo_epi16(c.g, _mm256_set1_epi16(85))));
    const __m256i vr = _mm256_sub_epi16(
        _mm256_slli_epi16(c.r, 7), _mm256_add_epi16(_mm256_mullo_epi16(c.b, _mm256_set1_epi16(21)),
                                                    _mm256_mullo_epi16(c.g, _mm256_set1_epi16(107))));
    const __m256i cb = _mm256_min_epu16(
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_srai_epi16(vb, 1), bias), 7), limit);
    const __m256i cr = _mm256_min_epu16(
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_srai_epi16(vr, 1), bias), 7), limit);
    return {y, cb, cr};
}

// Four lines of eight 32-bit averages (lane 0: columns 0-3, lane 1: 4-7) to
// 32 bytes, line after line.
QUARNEL_INLINE_AVX2 void StoreFourAverageLines(uint8_t* block, __m256i a0, __m256i a1, __m256i a2,
                                               __m256i a3) {
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a0, a1), _mm256_packs_epi32(a2, a3));
    // Dwords now hold line 0 cols 0-3, line 1 cols 0-3, ... in lane 0 and cols 4-7 in lane 1.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block), _mm256_permutevar8x32_epi32(bytes, order));
}

// Sums of horizontal pairs of 16-bit samples as eight 32-bit values.
QUARNEL_INLINE_AVX2 __m256i PairSums(__m256i samples) {
    return _mm256_madd_epi16(samples, _mm256_set1_epi16(1));
}

// Two lines of sixteen luma samples (lane 0: columns 0-7, lane 1: 8-15) into
// lines `line` and `line + 1` of the left and right blocks.
QUARNEL_INLINE_AVX2 void StoreWideLumaPair(uint8_t* left, uint8_t* right, int line, __m256i upper,
                                           __m256i lower) {
    const __m256i bytes = _mm256_packus_epi16(upper, lower);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + 8 * line), _mm256_castsi256_si128(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + 8 * line), _mm256_extracti128_si256(bytes, 1));
}

template <typename Format>
QUARNEL_INLINE_AVX2 Converted ConvertPixels(const uint8_t* first, const uint8_t* second) {
    return Convert(Format::Load(first, second));
}

// Lines 0 and 1 (lanes of `upper`) and 2 and 3 (of `lower`) of eight samples
// to 32 bytes: packus leaves lines 0, 2 in lane 0 and 1, 3 in lane 1, and the
// permute restores the order.
QUARNEL_INLINE_AVX2 void StoreFourNarrowLines(uint8_t* block, __m256i upper, __m256i lower) {
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(upper, lower), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block), bytes);
}

// 8x8 MCU: two lines per conversion, four lines per 32-byte store.
template <typename Format>
QUARNEL_INLINE_AVX2 void AssembleH1V1(McuBuffer* mcu, const uint8_t* top, uint32_t stride) {
    for (int quarter = 0; quarter < 2; ++quarter) {
        const uint8_t* line = top - uint64_t(4 * quarter) * stride;
        const Converted upper = ConvertPixels<Format>(line, line - stride);
        const Converted lower = ConvertPixels<Format>(line - 2 * stride, line - 3 * stride);
        StoreFourNarrowLines(mcu->blocks[0] + 32 * quarter, upper.y, lower.y);
        StoreFourNarrowLines(mcu->blocks[1] + 32 * quarter, upper.cb, lower.cb);
        StoreFourNarrowLines(mcu->blocks[2] + 32 * quarter, upper.cr, lower.cr);
    }
}

// 16x8 MCU: one line per conversion; chroma averaged over horizontal pairs.
template <typename Format>
QUARNEL_INLINE_AVX2 void AssembleH2V1(McuBuffer* mcu, const uint8_t* top, uint32_t stride) {
    constexpr uint32_t kHalf = 8 * Format::kBytesPerPixel;
    for (int quarter = 0; quarter < 2; ++quarter) {
        __m256i cb[4], cr[4];
        for (int pair = 0; pair < 2; ++pair) {
            const int line = 4 * quarter + 2 * pair;
            const uint8_t* upperLine = top - uint64_t(line) * stride;
            const uint8_t* lowerLine = upperLine - stride;
            const Converted upper = ConvertPixels<Format>(upperLine, upperLine + kHalf);
            const Converted lower = ConvertPixels<Format>(lowerLine, lowerLine + kHalf);
            StoreWideLumaPair(mcu->blocks[0], mcu->blocks[1], line, upper.y, lower.y);
            cb[2 * pair] = _mm256_srli_epi32(PairSums(upper.cb), 1);
            cb[2 * pair + 1] = _mm256_srli_epi32(PairSums(lower.cb), 1);
            cr[2 * pair] = _mm256_srli_epi32(PairSums(upper.cr), 1);
            cr[2 * pair + 1] = _mm256_srli_epi32(PairSums(lower.cr), 1);
        }
        StoreFourAverageLines(mcu->blocks[2] + 32 * quarter, cb[0], cb[1], cb[2], cb[3]);
        StoreFourAverageLines(mcu->blocks[3] + 32 * quarter, cr[0], cr[1], cr[2], cr[3]);
    }
}

// 16x16 MCU: chroma averaged over 2x2 squares (vertical sums, then pairs);
// eight chroma lines from sixteen luma lines, four chroma lines per store.
template <typename Format>
QUARNEL_INLINE_AVX2 void AssembleH2V2(McuBuffer* mcu, const uint8_t* top, uint32_t stride) {
    constexpr uint32_t kHalf = 8 * Format::kBytesPerPixel;
    for (int half = 0; half < 2; ++half) {
        uint8_t* left = mcu->blocks[2 * half];
        uint8_t* right = mcu->blocks[2 * half + 1];
        __m256i cb[4], cr[4];
        for (int pair = 0; pair < 4; ++pair) {
            const int line = 8 * half + 2 * pair;
            const uint8_t* upperLine = top - uint64_t(line) * stride;
            const uint8_t* lowerLine = upperLine - stride;
            const Converted upper = ConvertPixels<Format>(upperLine, upperLine + kHalf);
            const Converted lower = ConvertPixels<Format>(lowerLine, lowerLine + kHalf);
            StoreWideLumaPair(left, right, 2 * pair, upper.y, lower.y);
            cb[pair] = _mm256_srli_epi32(PairSums(_mm256_add_epi16(upper.cb, lower.cb)), 2);
            cr[pair] = _mm256_srli_epi32(PairSums(_mm256_add_epi16(upper.cr, lower.cr)), 2);
        }
        StoreFourAverageLines(mcu->blocks[4] + 32 * half, cb[0], cb[1], cb[2], cb[3]);
        StoreFourAverageLines(mcu->blocks[5] + 32 * half, cr[0], cr[1], cr[2], cr[3]);
    }
}

template <typename Format, FetchMcuFunction PortableFetch, int Sampling>
QUARNEL_TARGET_AVX2 int FetchMcuColourAvx2(EncoderContext* context, McuBuffer* mcu) {
    const uint8_t* top = WholeMcuTopLine<Format::kBytesPerPixel>(context);
    if (top == nullptr) {
        return PortableFetch(context, mcu);
    }
    const uint32_t stride = context->rowStride;
    PrefetchMcuLines(top, stride, context->mcuHeight);
    if constexpr (Sampling == QUARNEL_SAMPLING_H2V2) {
        AssembleH2V2<Format>(mcu, top, stride);
    } else if constexpr (Sampling == QUARNEL_SAMPLING_H2V1) {
        AssembleH2V1<Format>(mcu, top, stride);
    } else {
        AssembleH1V1<Format>(mcu, top, stride);
    }
    return 1;
}

// Grey: whole lines of eight bytes instead of one readByte per pixel.
QUARNEL_TARGET_AVX2 int FetchMcuGrey8Avx2(EncoderContext* context, McuBuffer* mcu) {
    const uint8_t* top = context->mcuWidth == 8 && context->mcuHeight == 8
                             ? WholeMcuTopLine<1>(context)
                             : nullptr;
    if (top == nullptr) {
        return FetchMcuGrey8(context, mcu);
    }
    const uint32_t stride = context->rowStride;
    PrefetchMcuLines(top, stride, 8);
    for (int line = 0; line < 8; ++line) {
        std::memcpy(mcu->blocks[0] + 8 * line, top - uint64_t(line) * stride, 8);
    }
    return 1;
}

template <typename Format, FetchMcuFunction PortableFetch>
constexpr std::array<FetchMcuFunction, 3> kColourFetches = {
    FetchMcuColourAvx2<Format, PortableFetch, QUARNEL_SAMPLING_H2V2>,
    FetchMcuColourAvx2<Format, PortableFetch, QUARNEL_SAMPLING_H2V1>,
    FetchMcuColourAvx2<Format, PortableFetch, QUARNEL_SAMPLING_H1V1>};

}  // namespace

FetchMcuFunction ChooseFetchMcuAvx2(uint16_t bitsPerPixel, uint8_t pixelOrder, uint8_t sampling) {
    const bool blueFirst = pixelOrder == QUARNEL_PIXEL_ORDER_BGR;
    const uint32_t mode = sampling < 3 ? sampling : QUARNEL_SAMPLING_H1V1;
    switch (bitsPerPixel) {
        case 8:
            return FetchMcuGrey8Avx2;
        case 16:
            return blueFirst ? kColourFetches<Pixels555<true>, FetchMcuBgr16>[mode]
                             : kColourFetches<Pixels555<false>, FetchMcuRgb16>[mode];
        case 24:
            return blueFirst ? kColourFetches<BytePixels<3, true>, FetchMcuBgr24>[mode]
                             : kColourFetches<BytePixels<3, false>, FetchMcuRgb24>[mode];
        case 32:
            return blueFirst ? kColourFetches<BytePixels<4, true>, FetchMcuBgr32>[mode]
                             : kColourFetches<BytePixels<4, false>, FetchMcuRgb32>[mode];
        default:
            return nullptr;
    }
}
