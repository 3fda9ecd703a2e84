#include "input/bmp_rows.h"

#include <array>
#include <cstring>

namespace {

// Calls convertRow(source, rowFromTop) for each stored row in file order, and tells `release`
// how far the rows have been read. Stops at the first row that convertRow fails.
template <typename ConvertRow>
bool ForEachStoredRow(const BmpStoredRows& rows, uint32_t height, const ReleaseInput& release,
                      ConvertRow convertRow) {
    ReleaseTracker tracker(release);
    for (uint32_t storedRow = 0; storedRow < height; ++storedRow) {
        const uint32_t rowFromTop = rows.topDown ? storedRow : height - 1 - storedRow;
        tracker.Consumed(rows.fileOffset + storedRow * rows.stride);
        if (!convertRow(rows.bytes.data() + storedRow * rows.stride, rowFromTop)) {
            return false;
        }
    }
    return true;
}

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

// One row of 16-bit pixels as 24-bit blue-first pixels. Blue is in the low 5 bits, green in
// the next kGreenBits and red in the 5 above those (bit 15 is unused in 5-5-5).
template <unsigned kGreenBits>
void ExpandSixteenBitRow(const uint8_t* source, uint32_t width, uint8_t* target) {
    constexpr uint32_t kGreenMask = (1u << kGreenBits) - 1;
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t pixel = source[2 * x] | uint32_t{source[2 * x + 1]} << 8;
        target[3 * x] = kScaledToEightBits<5>[pixel & 0x1F];
        target[3 * x + 1] = kScaledToEightBits<kGreenBits>[pixel >> 5 & kGreenMask];
        target[3 * x + 2] = kScaledToEightBits<5>[pixel >> (5 + kGreenBits) & 0x1F];
    }
}

template <unsigned kGreenBits>
void ExpandSixteenBitRows(const BmpStoredRows& rows, RasterImage& image,
                          const ReleaseInput& release) {
    ForEachStoredRow(rows, image.height, release, [&](const uint8_t* source, uint32_t rowFromTop) {
        ExpandSixteenBitRow<kGreenBits>(source, image.width, MutableRowFromTop(image, rowFromTop));
        return true;
    });
}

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

// One row of indices as grey levels (an 8-bit raster) or blue-first colours (24 bits).
template <unsigned kBits>
bool ExpandIndexedRow(const uint8_t* source, uint32_t rowFromTop, const BmpPalette& palette,
                      RasterImage& image, std::string& error) {
    uint8_t* target = MutableRowFromTop(image, rowFromTop);
    const bool grey = image.bitsPerPixel == 8;
    for (uint32_t x = 0; x < image.width; ++x) {
        const uint8_t index = PaletteIndex<kBits>(source, x);
        if (index >= palette.entryCount) {
            error = OutsidePaletteMessage(kBits, x, rowFromTop, index, palette.entryCount);
            return false;
        }
        const BmpPalette::Colour& colour = palette.colours[index];
        if (grey) {
            target[x] = colour.blue;
            continue;
        }
        target[3 * x] = colour.blue;
        target[3 * x + 1] = colour.green;
        target[3 * x + 2] = colour.red;
    }
    return true;
}

template <unsigned kBits>
bool ExpandIndexedRows(const BmpStoredRows& rows, const BmpPalette& palette, RasterImage& image,
                       const ReleaseInput& release, std::string& error) {
    return ForEachStoredRow(
        rows, image.height, release, [&](const uint8_t* source, uint32_t rowFromTop) {
            return ExpandIndexedRow<kBits>(source, rowFromTop, palette, image, error);
        });
}

}  // namespace

void CopyBmpRows(const BmpStoredRows& rows, RasterImage& image, const ReleaseInput& release) {
    const size_t rowBytes = size_t{image.width} * (image.bitsPerPixel / 8);
    ForEachStoredRow(rows, image.height, release, [&](const uint8_t* source, uint32_t rowFromTop) {
        std::memcpy(MutableRowFromTop(image, rowFromTop), source, rowBytes);
        return true;
    });
}

void ExpandSixteenBitBmpRows(const BmpStoredRows& rows, uint8_t greenBits, RasterImage& image,
                             const ReleaseInput& release) {
    if (greenBits == 6) {
        ExpandSixteenBitRows<6>(rows, image, release);
    } else {
        ExpandSixteenBitRows<5>(rows, image, release);
    }
}

bool ExpandIndexedBmpRows(const BmpStoredRows& rows, uint16_t bitCount, const BmpPalette& palette,
                          RasterImage& image, const ReleaseInput& release, std::string& error) {
    switch (bitCount) {
        case 1:
            return ExpandIndexedRows<1>(rows, palette, image, release, error);
        case 4:
            return ExpandIndexedRows<4>(rows, palette, image, release, error);
        default:
            return ExpandIndexedRows<8>(rows, palette, image, release, error);
    }
}
