#include "input/bmp_rows.h"

#include <array>

namespace {

// A channel value v of kBits bits -> v * 255 / (2^kBits - 1), rounded to the nearest (the
// divisor is odd, so there are no ties). Full intensity stays full: 5-bit 31 gives 255, where
// the encoder's own 16-bit input would give 248.
template <unsigned kBits>
constexpr std::array<uint8_t, (1u << kBits)> kScaledToEightBits = [] {
    constexpr uint32_t kMax = (1u << kBits) - 1;
    std::array<uint8_t, (1u << kBits)> table{};
    for (uint32_t value = 0; value <= kMax; ++value) {
        table[value] = static_cast<uint8_t>((value * 255 + kMax / 2) / kMax);
    }
    return table;
}();

// The palette index of pixel x in a row of kBits-bit indices: a byte holds 8 / kBits pixels,
// the leftmost in its most significant bits.
template <unsigned kBits>
uint8_t PaletteIndex(const uint8_t* row, uint32_t x) {
    if constexpr (kBits == 8) {
        return row[x];
    } else {
        constexpr uint32_t kPerByte = 8 / kBits;
        const uint32_t shift = (kPerByte - 1 - x % kPerByte) * kBits;
        return static_cast<uint8_t>(row[x / kPerByte] >> shift & ((1u << kBits) - 1));
    }
}

std::string OutsidePaletteMessage(unsigned bitCount, uint32_t x, uint32_t rowFromTop, uint8_t index,
                                  uint32_t entryCount) {
    return std::to_string(bitCount) + "-bit BMP pixel at column " + std::to_string(x) + ", row " +
           std::to_string(rowFromTop) + " from the top has value " + std::to_string(index) +
           ", outside its " + std::to_string(entryCount) + "-entry palette";
}

}  // namespace

BmpRowConverter::BmpRowConverter(uint16_t bitCount, uint8_t greenBits, const BmpPalette& palette,
                                 uint32_t width, uint16_t rasterBits)
    : palette_(palette), width_(width), grey_(rasterBits == 8) {
    switch (bitCount) {
        case 1:
            convert_ = ExpandIndexed<1>;
            break;
        case 4:
            convert_ = ExpandIndexed<4>;
            break;
        case 8:
            convert_ = ExpandIndexed<8>;
            break;
        default:
            convert_ = greenBits == 6 ? ExpandSixteenBit<6> : ExpandSixteenBit<5>;
            break;
    }
}

// Blue is in the low 5 bits, green in the next kGreenBits and red in the 5 above those (bit 15
// is unused in 5-5-5).
template <unsigned kGreenBits>
bool BmpRowConverter::ExpandSixteenBit(const BmpRowConverter& self, const uint8_t* stored,
                                       uint32_t, uint8_t* target, std::string&) {
    constexpr uint32_t kGreenMask = (1u << kGreenBits) - 1;
    for (uint32_t x = 0; x < self.width_; ++x) {
        const uint32_t pixel = stored[2 * x] | uint32_t{stored[2 * x + 1]} << 8;
        target[3 * x] = kScaledToEightBits<5>[pixel & 0x1F];
        target[3 * x + 1] = kScaledToEightBits<kGreenBits>[pixel >> 5 & kGreenMask];
        target[3 * x + 2] = kScaledToEightBits<5>[pixel >> (5 + kGreenBits) & 0x1F];
    }
    return true;
}

template <unsigned kBits>
bool BmpRowConverter::ExpandIndexed(const BmpRowConverter& self, const uint8_t* stored,
                                    uint32_t rowFromTop, uint8_t* target, std::string& error) {
    const BmpPalette& palette = self.palette_;
    for (uint32_t x = 0; x < self.width_; ++x) {
        const uint8_t index = PaletteIndex<kBits>(stored, x);
        if (index >= palette.entryCount) {
            error = OutsidePaletteMessage(kBits, x, rowFromTop, index, palette.entryCount);
            return false;
        }
        const BmpPalette::Colour& colour = palette.colours[index];
        if (self.grey_) {
            target[x] = colour.blue;
            continue;
        }
        target[3 * x] = colour.blue;
        target[3 * x + 1] = colour.green;
        target[3 * x + 2] = colour.red;
    }
    return true;
}
