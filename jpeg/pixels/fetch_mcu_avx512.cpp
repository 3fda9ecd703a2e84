// GCC 12 inlines several AVX-512 intrinsics (inserts, extracts, 128-bit lane
// shuffles, narrowing moves) with a deliberately undefined source register and
// then reports it as maybe uninitialized; the pragma precedes every include of
// the intrinsics header in this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "context/sampling_mode.h"
#include "pixels/fetch_mcu.h"
#include "pixels/fetch_mcu_vector.h"
#include "pixels/whole_mcu.h"
#include "x86/vector_target.h"

namespace quarnel {

QUARNEL_BEGIN_TARGET_AVX512
namespace {

// Each part needs the ones before it.
// clang-format off
#include "x86/vector_ops_avx512.h"
#include "pixels/fetch_mcu_vector_impl.h"
// clang-format on

// How 32 pixels sit in the 16-bit lanes of one conversion. Wide: two lines of
// sixteen pixels (MCUs 16 wide), lane w holds pixel w % 16 of line w / 16.
// Narrow: four lines of eight pixels (MCUs 8 wide), lane w holds pixel w % 8
// of line w / 8. The lines come in two 64-byte registers a and b of one byte
// permute: wide lines one per register, narrow lines two per register at
// bytes 0 and 32.
enum class Layout { kWide, kNarrow };

// Byte permute indices that put one channel of the 32 pixels into the low
// bytes of the lanes; the high bytes are zeroed by the permute's mask.
struct ChannelGather {
    uint8_t index[64];
};

constexpr ChannelGather MakeChannelGather(Layout layout, int bytesPerPixel, int offset) {
    ChannelGather gather{};
    for (int lane = 0; lane < 32; ++lane) {
        int byte = 0;
        if (layout == Layout::kWide) {
            byte = 64 * (lane / 16) + bytesPerPixel * (lane % 16) + offset;
        } else {
            const int line = lane / 8;
            byte = 64 * (line / 2) + 32 * (line % 2) + bytesPerPixel * (lane % 8) + offset;
        }
        gather.index[2 * lane] = static_cast<uint8_t>(byte);
    }
    return gather;
}

constexpr __mmask64 kLowBytes = 0x5555555555555555ull;

QUARNEL_VECTOR_INLINE __m512i Pick(__m512i a, __m512i b, const ChannelGather& gather) {
    return _mm512_maskz_permutex2var_epi8(kLowBytes, a, _mm512_loadu_si512(gather.index), b);
}

// 24- and 32-bit pixels. Every load covers exactly the pixels of its line:
// masked loads for 24-bit lines, whose masked-off bytes are never read.
template <int BytesPerPixel, bool BlueFirst>
struct BytePixels {
    static constexpr uint32_t kBytesPerPixel = BytesPerPixel;

    template <Layout L>
    struct Gathers {
        static constexpr ChannelGather kRed = MakeChannelGather(L, BytesPerPixel, BlueFirst ? 2 : 0);
        static constexpr ChannelGather kGreen = MakeChannelGather(L, BytesPerPixel, 1);
        static constexpr ChannelGather kBlue = MakeChannelGather(L, BytesPerPixel, BlueFirst ? 0 : 2);
    };

    // Sixteen pixels of a line into a register.
    QUARNEL_VECTOR_INLINE static __m512i LoadWideLine(const uint8_t* line) {
        if constexpr (BytesPerPixel == 4) {
            return _mm512_loadu_si512(line);
        } else {
            return _mm512_maskz_loadu_epi8((uint64_t{1} << 48) - 1, line);
        }
    }

    // Eight pixels each of two lines into bytes 0 and 32 of a register.
    QUARNEL_VECTOR_INLINE static __m512i LoadNarrowLines(const uint8_t* first, const uint8_t* second) {
        __m256i low, high;
        if constexpr (BytesPerPixel == 4) {
            low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
            high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second));
        } else {
            low = _mm256_maskz_loadu_epi8(0xFFFFFFu, first);
            high = _mm256_maskz_loadu_epi8(0xFFFFFFu, second);
        }
        return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    }

    template <Layout L>
    QUARNEL_VECTOR_INLINE static Channels Split(__m512i a, __m512i b) {
        return {Pick(a, b, Gathers<L>::kRed), Pick(a, b, Gathers<L>::kGreen),
                Pick(a, b, Gathers<L>::kBlue)};
    }
};

// Byte permute from the luma of four wide lines (lines 0, 1 in `upper`, 2, 3
// in `lower`, as 16-bit lanes) to the left block's four lines (bytes 0-31)
// and the right block's (bytes 32-63).
struct LumaSplit {
    uint8_t index[64];
};

constexpr LumaSplit MakeLumaSplit() {
    LumaSplit split{};
    for (int byte = 0; byte < 64; ++byte) {
        const int line = (byte % 32) / 8;
        const int pixel = 8 * (byte / 32) + byte % 8;
        const int lane = 16 * line + pixel;  // lanes 0..63 over upper, lower
        split.index[byte] = static_cast<uint8_t>(2 * lane);
    }
    return split;
}

inline constexpr LumaSplit kLumaSplit = MakeLumaSplit();

template <typename Format>
QUARNEL_VECTOR_INLINE Converted ConvertWide(const uint8_t* upperLine, const uint8_t* lowerLine) {
    return Convert(Format::template Split<Layout::kWide>(Format::LoadWideLine(upperLine),
                                                         Format::LoadWideLine(lowerLine)));
}

// Four wide lines of luma into lines `line`..`line + 3` of the left and right blocks.
QUARNEL_VECTOR_INLINE void StoreWideLuma(uint8_t* left, uint8_t* right, int line, __m512i upper,
                                         __m512i lower) {
    const __m512i bytes =
        _mm512_permutex2var_epi8(upper, _mm512_loadu_si512(kLumaSplit.index), lower);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(left + 8 * line), _mm512_castsi512_si256(bytes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(right + 8 * line),
                        _mm512_extracti64x4_epi64(bytes, 1));
}

// Sixteen 32-bit averages (two chroma lines of eight) to 16 bytes.
template <int Shift>
QUARNEL_VECTOR_INLINE void StoreAverages(uint8_t* block, __m512i sums) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block),
                     _mm512_cvtepi32_epi8(_mm512_srli_epi32(sums, Shift)));
}

QUARNEL_VECTOR_INLINE __m512i PairSums(__m512i samples) {
    return _mm512_madd_epi16(samples, _mm512_set1_epi16(1));
}

// The two lines of a wide conversion added lane by lane: sixteen column sums
// in the low 256 bits.
QUARNEL_VECTOR_INLINE __m512i ColumnSums(__m512i samples) {
    return _mm512_add_epi16(samples, _mm512_shuffle_i64x2(samples, samples, 0x4E));
}

// The column sums of two wide conversions side by side: lines of 16.
QUARNEL_VECTOR_INLINE __m512i JoinColumnSums(__m512i first, __m512i second) {
    return _mm512_inserti64x4(ColumnSums(first), _mm512_castsi512_si256(ColumnSums(second)), 1);
}

// 16x16 MCU: chroma averaged over 2x2 squares, truncated.
template <typename Format>
QUARNEL_VECTOR_INLINE void AssembleH2V2(McuBuffer* mcu, const uint8_t* top, ptrdiff_t step) {
    for (int half = 0; half < 2; ++half) {
        uint8_t* left = mcu->blocks[2 * half];
        uint8_t* right = mcu->blocks[2 * half + 1];
        for (int quarter = 0; quarter < 2; ++quarter) {
            const int line = 8 * half + 4 * quarter;
            const uint8_t* first = top + static_cast<ptrdiff_t>(line) * step;
            const Converted upper = ConvertWide<Format>(first, first + step);
            const Converted lower = ConvertWide<Format>(first + 2 * step, first + 3 * step);
            StoreWideLuma(left, right, 4 * quarter, upper.y, lower.y);
            const int chromaLine = line / 2;
            StoreAverages<2>(mcu->blocks[4] + 8 * chromaLine,
                             PairSums(JoinColumnSums(upper.cb, lower.cb)));
            StoreAverages<2>(mcu->blocks[5] + 8 * chromaLine,
                             PairSums(JoinColumnSums(upper.cr, lower.cr)));
        }
    }
}

// 16x8 MCU: chroma averaged over horizontal pairs, truncated.
template <typename Format>
QUARNEL_VECTOR_INLINE void AssembleH2V1(McuBuffer* mcu, const uint8_t* top, ptrdiff_t step) {
    for (int quarter = 0; quarter < 2; ++quarter) {
        const int line = 4 * quarter;
        const uint8_t* first = top + static_cast<ptrdiff_t>(line) * step;
        const Converted upper = ConvertWide<Format>(first, first + step);
        const Converted lower = ConvertWide<Format>(first + 2 * step, first + 3 * step);
        StoreWideLuma(mcu->blocks[0], mcu->blocks[1], line, upper.y, lower.y);
        StoreAverages<1>(mcu->blocks[2] + 8 * line, PairSums(upper.cb));
        StoreAverages<1>(mcu->blocks[2] + 8 * (line + 2), PairSums(lower.cb));
        StoreAverages<1>(mcu->blocks[3] + 8 * line, PairSums(upper.cr));
        StoreAverages<1>(mcu->blocks[3] + 8 * (line + 2), PairSums(lower.cr));
    }
}

// 8x8 MCU: four lines per conversion, in line order in the lanes.
template <typename Format>
QUARNEL_VECTOR_INLINE void AssembleH1V1(McuBuffer* mcu, const uint8_t* top, ptrdiff_t step) {
    for (int quarter = 0; quarter < 2; ++quarter) {
        const uint8_t* first = top + static_cast<ptrdiff_t>(4 * quarter) * step;
        const __m512i a = Format::LoadNarrowLines(first, first + step);
        const __m512i b = Format::LoadNarrowLines(first + 2 * step, first + 3 * step);
        const Converted converted = Convert(Format::template Split<Layout::kNarrow>(a, b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mcu->blocks[0] + 32 * quarter),
                            _mm512_cvtepi16_epi8(converted.y));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mcu->blocks[1] + 32 * quarter),
                            _mm512_cvtepi16_epi8(converted.cb));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mcu->blocks[2] + 32 * quarter),
                            _mm512_cvtepi16_epi8(converted.cr));
    }
}

}  // namespace

const VectorFetchFunctions kFetchMcuAvx512 = {
    FetchMcuGrey8Vector,
    {},
    {},
    ColourFetches<BytePixels<3, false>, FetchMcuRgb24>(),
    ColourFetches<BytePixels<3, true>, FetchMcuBgr24>(),
    ColourFetches<BytePixels<4, false>, FetchMcuRgb32>(),
    ColourFetches<BytePixels<4, true>, FetchMcuBgr32>(),
};
QUARNEL_END_TARGET

}  // namespace quarnel
