// A BMP's stored rows turned into the rows the encoder takes (8-bit grey levels or 24-bit
// blue-first colours), one row at a time, in whatever order the reader meets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "input/bmp_palette.h"

// Converts stored rows of one kind: 16-bit rows (red high, blue low, green 5 or 6 bits in
// between) into 24-bit rows, each channel of n bits with value v becoming v * 255 / (2^n - 1)
// rounded to the nearest, so that full intensity stays 255; rows of 1-, 4- or 8-bit palette
// indices (the leftmost pixel in the high bits of its byte) through the palette into its grey
// levels (8-bit rows) or its colours (24-bit rows).
class BmpRowConverter {
public:
    // `rasterBits` is 8 or 24 as the rows delivered; `palette` must outlive the converter.
    BmpRowConverter(uint16_t bitCount, uint8_t greenBits, const BmpPalette& palette,
                    uint32_t width, uint16_t rasterBits);

    // Converts the stored row at `stored`, image row `rowFromTop`, into `target`. Fails on the
    // first palette index past the palette's entries, naming that pixel in `error`.
    bool Convert(const uint8_t* stored, uint32_t rowFromTop, uint8_t* target,
                 std::string& error) const {
        return convert_(*this, stored, rowFromTop, target, error);
    }

private:
    using Function = bool (*)(const BmpRowConverter&, const uint8_t*, uint32_t, uint8_t*,
                              std::string&);
    template <unsigned kBits>
    static bool ExpandIndexed(const BmpRowConverter& self, const uint8_t* stored,
                              uint32_t rowFromTop, uint8_t* target, std::string& error);
    template <unsigned kGreenBits>
    static bool ExpandSixteenBit(const BmpRowConverter& self, const uint8_t* stored, uint32_t,
                                 uint8_t* target, std::string&);

    const BmpPalette& palette_;
    uint32_t width_;
    bool grey_;  // palette indices become grey levels
    Function convert_;
};
