#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "context/sampling_mode.h"
#include "pixels/fetch_mcu.h"
#include "pixels/fetch_mcu_vector.h"
#include "pixels/whole_mcu.h"
#include "x86/vector_target.h"

QUARNEL_BEGIN_TARGET_AVX2
namespace {

// Each part needs the ones before it.
// clang-format off
#include "x86/vector_ops_avx2.h"
#include "pixels/fetch_mcu_vector_impl.h"
// clang-format on

// A conversion takes sixteen pixels: lane 0 holds the eight pixels of one
// load, lane 1 those of the other.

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

QUARNEL_VECTOR_INLINE __m256i LoadTwo(const uint8_t* first, const uint8_t* second) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
}

QUARNEL_VECTOR_INLINE __m256i PickChannel(__m256i first, __m256i second, const ChannelShuffle& s) {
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

    QUARNEL_VECTOR_INLINE static Channels Load(const uint8_t* first, const uint8_t* second) {
        const __m256i a = LoadTwo(first, second);
        const __m256i b = LoadTwo(first + kSecondLoad, second + kSecondLoad);
        return {PickChannel(a, b, kRed), PickChannel(a, b, kGreen), PickChannel(a, b, kBlue)};
    }
};

// 16-bit 5-5-5 pixels, little-endian; a field becomes a channel by *8 and bit 15 is ignored.
template <bool BlueFirst>
struct Pixels555 {
    static constexpr uint32_t kBytesPerPixel = 2;

    QUARNEL_VECTOR_INLINE static Channels Load(const uint8_t* first, const uint8_t* second) {
        const __m256i value = LoadTwo(first, second);
        const __m256i field = _mm256_set1_epi16(0x1F << 3);
        const __m256i low = _mm256_and_si256(_mm256_slli_epi16(value, 3), field);
        const __m256i middle = _mm256_and_si256(_mm256_srli_epi16(value, 2), field);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(value, 7), field);
        return BlueFirst ? Channels{high, middle, low} : Channels{low, middle, high};
    }
};

// Four lines of eight 32-bit averages (lane 0: columns 0-3, lane 1: 4-7) to
// 32 bytes, line after line.
QUARNEL_VECTOR_INLINE void StoreFourAverageLines(uint8_t* block, __m256i a0, __m256i a1, __m256i a2,
                                               __m256i a3) {
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a0, a1), _mm256_packs_epi32(a2, a3));
    // Dwords now hold line 0 cols 0-3, line 1 cols 0-3, ... in lane 0 and cols 4-7 in lane 1.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block), _mm256_permutevar8x32_epi32(bytes, order));
}

// Sums of horizontal pairs of 16-bit samples as eight 32-bit values.
QUARNEL_VECTOR_INLINE __m256i PairSums(__m256i samples) {
    return _mm256_madd_epi16(samples, _mm256_set1_epi16(1));
}

// Two lines of sixteen luma samples (lane 0: columns 0-7, lane 1: 8-15) into
// lines `line` and `line + 1` of the left and right blocks.
QUARNEL_VECTOR_INLINE void StoreWideLumaPair(uint8_t* left, uint8_t* right, int line, __m256i upper,
                                           __m256i lower) {
    const __m256i bytes = _mm256_packus_epi16(upper, lower);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + 8 * line), _mm256_castsi256_si128(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + 8 * line), _mm256_extracti128_si256(bytes, 1));
}

template <typename Format>
QUARNEL_VECTOR_INLINE Converted ConvertPixels(const uint8_t* first, const uint8_t* second) {
    return Convert(Format::Load(first, second));
}

// Lines 0 and 1 (lanes of `upper`) and 2 and 3 (of `lower`) of eight samples
// to 32 bytes: packus leaves lines 0, 2 in lane 0 and 1, 3 in lane 1, and the
// permute restores the order.
QUARNEL_VECTOR_INLINE void StoreFourNarrowLines(uint8_t* block, __m256i upper, __m256i lower) {
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(upper, lower), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block), bytes);
}

// 8x8 MCU: two lines per conversion, four lines per 32-byte store.
template <typename Format>
QUARNEL_VECTOR_INLINE void AssembleH1V1(McuBuffer* mcu, const uint8_t* top, ptrdiff_t step) {
    for (int quarter = 0; quarter < 2; ++quarter) {
        const uint8_t* line = top + static_cast<ptrdiff_t>(4 * quarter) * step;
        const Converted upper = ConvertPixels<Format>(line, line + step);
        const Converted lower = ConvertPixels<Format>(line + 2 * step, line + 3 * step);
        StoreFourNarrowLines(mcu->blocks[0] + 32 * quarter, upper.y, lower.y);
        StoreFourNarrowLines(mcu->blocks[1] + 32 * quarter, upper.cb, lower.cb);
        StoreFourNarrowLines(mcu->blocks[2] + 32 * quarter, upper.cr, lower.cr);
    }
}

// 16x8 MCU: one line per conversion; chroma averaged over horizontal pairs.
template <typename Format>
QUARNEL_VECTOR_INLINE void AssembleH2V1(McuBuffer* mcu, const uint8_t* top, ptrdiff_t step) {
    constexpr uint32_t kHalf = 8 * Format::kBytesPerPixel;
    for (int quarter = 0; quarter < 2; ++quarter) {
        __m256i cb[4], cr[4];
        for (int pair = 0; pair < 2; ++pair) {
            const int line = 4 * quarter + 2 * pair;
            const uint8_t* upperLine = top + static_cast<ptrdiff_t>(line) * step;
            const uint8_t* lowerLine = upperLine + step;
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
QUARNEL_VECTOR_INLINE void AssembleH2V2(McuBuffer* mcu, const uint8_t* top, ptrdiff_t step) {
    constexpr uint32_t kHalf = 8 * Format::kBytesPerPixel;
    for (int half = 0; half < 2; ++half) {
        uint8_t* left = mcu->blocks[2 * half];
        uint8_t* right = mcu->blocks[2 * half + 1];
        __m256i cb[4], cr[4];
        for (int pair = 0; pair < 4; ++pair) {
            const int line = 8 * half + 2 * pair;
            const uint8_t* upperLine = top + static_cast<ptrdiff_t>(line) * step;
            const uint8_t* lowerLine = upperLine + step;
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

}  // namespace

const VectorFetchFunctions kFetchMcuAvx2 = {
    FetchMcuGrey8Vector,
    ColourFetches<Pixels555<false>, FetchMcuRgb16>(),
    ColourFetches<Pixels555<true>, FetchMcuBgr16>(),
    ColourFetches<BytePixels<3, false>, FetchMcuRgb24>(),
    ColourFetches<BytePixels<3, true>, FetchMcuBgr24>(),
    ColourFetches<BytePixels<4, false>, FetchMcuRgb32>(),
    ColourFetches<BytePixels<4, true>, FetchMcuBgr32>(),
};
QUARNEL_END_TARGET
