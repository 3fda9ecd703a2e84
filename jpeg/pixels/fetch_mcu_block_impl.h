// The fetch functions of the widths whose block (256 bits) is two 128-bit
// halves, each converting eight pixels: the 256-bit width, and the 128-bit
// width, which keeps a block in two registers. They define the MCU assembly
// that fetch_mcu_vector_impl.h declares, for 5-5-5, 24- and 32-bit pixels,
// and the table of all the width's fetches, which each file publishes under
// its width's name.
//
// Included by fetch_mcu_avx2.cpp and fetch_mcu_sse4.cpp inside their
// anonymous namespace and target, after their width's operations and
// fetch_mcu_vector_impl.h.

// A conversion takes sixteen pixels: the low half of a block holds the eight
// pixels of one load, the high half those of the other.

// ShuffleBytes indices that pick one channel of eight packed pixels into
// 16-bit lanes, the same for both halves. Pixel k's channel byte is at BytesPerPixel * k + offset; bytes up to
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

QUARNEL_VECTOR_INLINE Vector PickChannel(Vector first, Vector second, const ChannelShuffle& s) {
    return Or(ShuffleBytes(first, Load(s.first)), ShuffleBytes(second, Load(s.second)));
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
        const Vector a = LoadHalves(first, second);
        const Vector b = LoadHalves(first + kSecondLoad, second + kSecondLoad);
        return {PickChannel(a, b, kRed), PickChannel(a, b, kGreen), PickChannel(a, b, kBlue)};
    }
};

// 16-bit 5-5-5 pixels, little-endian; a field becomes a channel by *8 and bit 15 is ignored.
template <bool BlueFirst>
struct Pixels555 {
    static constexpr uint32_t kBytesPerPixel = 2;

    QUARNEL_VECTOR_INLINE static Channels Load(const uint8_t* first, const uint8_t* second) {
        const Vector value = LoadHalves(first, second);
        const Vector field = Set16(0x1F << 3);
        const Vector low = And(ShiftLeft16<3>(value), field);
        const Vector middle = And(ShiftRight16<2>(value), field);
        const Vector high = And(ShiftRight16<7>(value), field);
        return BlueFirst ? Channels{high, middle, low} : Channels{low, middle, high};
    }
};

// Four lines of eight 32-bit averages (low half: columns 0-3, high half: 4-7)
// to 32 bytes, line after line.
QUARNEL_VECTOR_INLINE void StoreFourAverageLines(uint8_t* block, Vector a0, Vector a1, Vector a2,
                                                 Vector a3) {
    const Vector bytes = PackUnsigned16(Pack32(a0, a1), Pack32(a2, a3));
    // 32-bit values now hold line 0 cols 0-3, line 1 cols 0-3, ... in the low
    // half and cols 4-7 in the high half.
    Store(block, InterleaveHalves32(bytes));
}

// Sums of horizontal pairs of 16-bit samples as eight 32-bit values.
QUARNEL_VECTOR_INLINE Vector PairSums(Vector samples) {
    return MulAddPairs16(samples, Set16(1));
}

// Two lines of sixteen luma samples (low half: columns 0-7, high half: 8-15) into
// lines `line` and `line + 1` of the left and right blocks.
QUARNEL_VECTOR_INLINE void StoreWideLumaPair(uint8_t* left, uint8_t* right, int line, Vector upper,
                                             Vector lower) {
    StoreHalves(left + 8 * line, right + 8 * line, PackUnsigned16(upper, lower));
}

template <typename Format>
QUARNEL_VECTOR_INLINE Converted ConvertPixels(const uint8_t* first, const uint8_t* second) {
    return Convert(Format::Load(first, second));
}

// Lines 0 and 1 (halves of `upper`) and 2 and 3 (of `lower`) of eight samples
// to 32 bytes: the pack leaves lines 0, 2 in the low half and 1, 3 in the high
// half, and interleaving the halves' 64-bit values restores the order.
QUARNEL_VECTOR_INLINE void StoreFourNarrowLines(uint8_t* block, Vector upper, Vector lower) {
    Store(block, InterleaveHalves64(PackUnsigned16(upper, lower)));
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
        Vector cb[4], cr[4];
        for (int pair = 0; pair < 2; ++pair) {
            const int line = 4 * quarter + 2 * pair;
            const uint8_t* upperLine = top + static_cast<ptrdiff_t>(line) * step;
            const uint8_t* lowerLine = upperLine + step;
            const Converted upper = ConvertPixels<Format>(upperLine, upperLine + kHalf);
            const Converted lower = ConvertPixels<Format>(lowerLine, lowerLine + kHalf);
            StoreWideLumaPair(mcu->blocks[0], mcu->blocks[1], line, upper.y, lower.y);
            cb[2 * pair] = ShiftRight32<1>(PairSums(upper.cb));
            cb[2 * pair + 1] = ShiftRight32<1>(PairSums(lower.cb));
            cr[2 * pair] = ShiftRight32<1>(PairSums(upper.cr));
            cr[2 * pair + 1] = ShiftRight32<1>(PairSums(lower.cr));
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
        Vector cb[4], cr[4];
        for (int pair = 0; pair < 4; ++pair) {
            const int line = 8 * half + 2 * pair;
            const uint8_t* upperLine = top + static_cast<ptrdiff_t>(line) * step;
            const uint8_t* lowerLine = upperLine + step;
            const Converted upper = ConvertPixels<Format>(upperLine, upperLine + kHalf);
            const Converted lower = ConvertPixels<Format>(lowerLine, lowerLine + kHalf);
            StoreWideLumaPair(left, right, 2 * pair, upper.y, lower.y);
            cb[pair] = ShiftRight32<2>(PairSums(Add16(upper.cb, lower.cb)));
            cr[pair] = ShiftRight32<2>(PairSums(Add16(upper.cr, lower.cr)));
        }
        StoreFourAverageLines(mcu->blocks[4] + 32 * half, cb[0], cb[1], cb[2], cb[3]);
        StoreFourAverageLines(mcu->blocks[5] + 32 * half, cr[0], cr[1], cr[2], cr[3]);
    }
}

// Every fetch of the width, in the order of VectorFetchFunctions.
constexpr VectorFetchFunctions kBlockWidthFetches = {
    FetchMcuGrey8Vector,
    ColourFetches<Pixels555<false>, FetchMcuRgb16>(),
    ColourFetches<Pixels555<true>, FetchMcuBgr16>(),
    ColourFetches<BytePixels<3, false>, FetchMcuRgb24>(),
    ColourFetches<BytePixels<3, true>, FetchMcuBgr24>(),
    ColourFetches<BytePixels<4, false>, FetchMcuRgb32>(),
    ColourFetches<BytePixels<4, true>, FetchMcuBgr32>(),
};
