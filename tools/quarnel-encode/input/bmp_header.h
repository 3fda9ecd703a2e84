// The headers at the start of a Windows bitmap (BMP) file, up to its palette: the 14-byte file
// header, then a bitmap header in one of two forms.
// - BITMAPINFOHEADER (40 bytes) or a longer successor (V4, V5): signed 32-bit width and height
//   (a negative height marks a top-down bitmap), a compression, the resolution and the
//   palette's length. Bit-field masks are part of the longer headers and follow a 40-byte one.
//   Palette entries are RGBQUADs: blue, green, red, reserved.
// - BITMAPCOREHEADER (12 bytes), written by OS/2 1.x: unsigned 16-bit width and height, so the
//   bitmap is always bottom-up, planes and bit count (1, 4, 8 or 24), and nothing else: no
//   compression, no resolution, and a palette of exactly 2^bitCount RGBTRIPLEs (blue, green,
//   red).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct BmpHeader {
    uint32_t pixelOffset = 0;  // where the pixel array starts in the file
    bool core = false;         // the 12-byte BITMAPCOREHEADER
    uint32_t width = 0;        // 1.. (a height of 0 or a side too large is left to the caller)
    uint32_t height = 0;
    bool topDown = false;   // the first stored row is the top row of the image
    uint16_t bitCount = 0;  // 1, 4, 8, 16, 24 or 32
    // For 16-bit pixels, the bits of green: 5 (5-5-5, bit 15 unused) or 6 (5-6-5). Red is in
    // the high bits and blue in the low bits either way.
    uint8_t greenBits = 5;
    uint32_t pixelsPerMetreX = 0;  // as stored; 0 when the header has no such field
    uint32_t pixelsPerMetreY = 0;
    size_t paletteOffset = 0;     // where the headers and masks end and the palette starts
    uint32_t paletteEntries = 0;  // 1..2^bitCount for 1, 4 and 8 bits; 0 otherwise

    size_t PaletteEntrySize() const { return core ? 3 : 4; }
    // The end of everything before the pixel array.
    size_t HeadersEnd() const {
        return paletteOffset + size_t{paletteEntries} * PaletteEntrySize();
    }
};

// Reads and checks the headers of `file`: it must start with "BM", and the fields must describe
// an uncompressed bitmap of a bit count the header form allows, or a 16- or 32-bit one whose
// bit-field masks give a layout the reader converts (5-5-5 or 5-6-5, 8-8-8). On failure returns
// false with the reason in `error`; nothing outside `file` is read. The palette itself and the
// pixel offset are not checked against the file here.
bool ReadBmpHeader(std::span<const uint8_t> file, BmpHeader& header, std::string& error);
