// The width-generic part of the vector fetch functions: RgbToYCbCr on a
// vector of 16-bit lanes, the fetch function around a width's MCU assembly,
// and the grey fetch.
//
// Included by the fetch file of each width (fetch_mcu_*.cpp) inside its
// anonymous namespace and target, after its width's operations. The width
// then defines AssembleH1V1, AssembleH2V1 and AssembleH2V2 for its pixel
// formats (declared below); fetch_mcu_block_impl.h does so for the SSE4 and
// AVX2 widths.

// One channel of a vector's pixels per register, as 16-bit values 0..255.
struct Channels {
    Vector r, g, b;
};

struct Converted {
    Vector y, cb, cr;  // 16-bit samples 0..255
};

// RgbToYCbCr in 16-bit lanes.
// Y: 77R + 150G + 29B + 128 is at most 65408, so it fits an unsigned lane.
// Cb: with v = 128B - 43R - 85G (within ±32640, a signed lane),
// ((v + 128) >> 8) + 128 = ((v >> 1) + 64 + 16384) >> 7, which stays within
// 128..32768 unsigned; its result 256 (pure blue) is limited to 255. Cr alike.
QUARNEL_VECTOR_INLINE Converted Convert(const Channels& c) {
    const Vector y = ShiftRight16<8>(Add16(Add16(MulLow16(c.r, Set16(77)), MulLow16(c.g, Set16(150))),
                                           Add16(MulLow16(c.b, Set16(29)), Set16(128))));
    const Vector bias = Set16(64 + 16384);
    const Vector limit = Set16(255);
    const Vector vb = Sub16(ShiftLeft16<7>(c.b), Add16(MulLow16(c.r, Set16(43)), MulLow16(c.g, Set16(85))));
    const Vector vr = Sub16(ShiftLeft16<7>(c.r), Add16(MulLow16(c.b, Set16(21)), MulLow16(c.g, Set16(107))));
    const Vector cb = MinUnsigned16(ShiftRight16<7>(Add16(ShiftRightSigned16<1>(vb), bias)), limit);
    const Vector cr = MinUnsigned16(ShiftRight16<7>(Add16(ShiftRightSigned16<1>(vr), bias)), limit);
    return {y, cb, cr};
}

// Convert and assemble a whole MCU of one sampling mode whose top line is at
// `top` and each next line `step` bytes further; defined by each width for
// its pixel formats.
template <typename Format>
void AssembleH1V1(McuBuffer* mcu, const uint8_t* top, ptrdiff_t step);
template <typename Format>
void AssembleH2V1(McuBuffer* mcu, const uint8_t* top, ptrdiff_t step);
template <typename Format>
void AssembleH2V2(McuBuffer* mcu, const uint8_t* top, ptrdiff_t step);

template <typename Format, int Sampling>
void AssembleWholeMcu(McuBuffer* mcu, const uint8_t* top, ptrdiff_t step) {
    if constexpr (Sampling == kSamplingH2V2) {
        AssembleH2V2<Format>(mcu, top, step);
    } else if constexpr (Sampling == kSamplingH2V1) {
        AssembleH2V1<Format>(mcu, top, step);
    } else {
        AssembleH1V1<Format>(mcu, top, step);
    }
}

template <typename Format, FetchMcuFunction PortableFetch, int Sampling>
int FetchMcuColourVector(EncoderContext* context, McuBuffer* mcu) {
    const uint8_t* top = WholeMcuTopLine<Format::kBytesPerPixel>(context);
    if (top == nullptr) {
        return PortableFetch(context, mcu);
    }
    const ptrdiff_t step = context->rowStep;
    PrefetchMcuLines(top, step, context->mcuHeight);
    AssembleWholeMcu<Format, Sampling>(mcu, top, step);
    return 1;
}

template <typename Format, FetchMcuFunction PortableFetch>
constexpr std::array<FetchMcuFunction, 3> ColourFetches() {
    return {FetchMcuColourVector<Format, PortableFetch, kSamplingH2V2>,
            FetchMcuColourVector<Format, PortableFetch, kSamplingH2V1>,
            FetchMcuColourVector<Format, PortableFetch, kSamplingH1V1>};
}

// Grey: whole lines of eight bytes, as the portable grey fetch reads them.
int FetchMcuGrey8Vector(EncoderContext* context, McuBuffer* mcu) {
    const uint8_t* top = context->mcuWidth == 8 && context->mcuHeight == 8
                             ? WholeMcuTopLine<1>(context)
                             : nullptr;
    if (top == nullptr) {
        return FetchMcuGrey8(context, mcu);
    }
    const ptrdiff_t step = context->rowStep;
    PrefetchMcuLines(top, step, 8);
    for (int line = 0; line < 8; ++line) {
        std::memcpy(mcu->blocks[0] + 8 * line, top + line * step, 8);
    }
    return 1;
}
