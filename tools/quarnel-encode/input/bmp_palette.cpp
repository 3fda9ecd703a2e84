/*
 * Copies the palette into BmpPalette and finds in the same pass whether all entries are grey and
 * whether each index equals its grey level. It relies on ReadBmpHeader having held the entry count
 * to 256, the size of the colour array.
 */
#include "input/bmp_palette.h"

bool ReadBmpPalette(std::span<const uint8_t> file, const BmpHeader& header, BmpPalette& palette,
                    std::string& error) {
    palette = BmpPalette{};
    palette.entryCount = header.paletteEntries;
    if (header.HeadersEnd() > file.size()) {
        error = "BMP file ends inside its " + std::to_string(palette.entryCount) + "-entry palette";
        return false;
    }
    palette.grey = true;
    // A shorter ramp does not qualify, since an 8-bit index could lie past its last entry.
    palette.identity = palette.entryCount == 256;
    for (uint32_t index = 0; index < palette.entryCount; ++index) {
        // RGBQUAD and RGBTRIPLE both start blue, green, red.
        const uint8_t* entry =
            file.data() + header.paletteOffset + index * header.PaletteEntrySize();
        const BmpPalette::Colour colour{entry[0], entry[1], entry[2]};
        palette.colours[index] = colour;
        const bool grey = colour.blue == colour.green && colour.green == colour.red;
        palette.grey = palette.grey && grey;
        palette.identity = palette.identity && grey && colour.blue == index;
    }
    return true;
}
