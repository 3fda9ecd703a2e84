// Hand-built input files and an independent view of the encoder's raster layout, for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collected_image.h"

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    bool operator==(const Rgb&) const = default;
};

// The fields of a BMP to build. The file is: 14-byte file header, `infoSize`-byte info header,
// `masks` (after a 40-byte header; inside a larger one), the palette, then `pixels` as stored.
// An `infoSize` of 12 writes the OS/2 1.x core header instead: width, height, planes and bit
// count as 16-bit fields, no compression, resolution or palette length, and palette entries of
// 3 bytes (the reserved byte left out).
struct BmpLayout {
    int32_t width = 0;
    int32_t height = 0;  // negative: top-down
    uint16_t bitCount = 24;
    uint16_t planes = 1;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> masks;
    std::vector<std::array<uint8_t, 4>> palette;  // blue, green, red, reserved
    std::vector<uint8_t> pixels;
    std::optional<uint32_t> pixelOffset;  // default: right after the palette
};

std::vector<uint8_t> BuildBmp(const BmpLayout& layout);

// Offset of the pixel array in a file built from `layout`.
uint32_t BmpPixelOffset(const BmpLayout& layout);

// A grey palette of `count` entries where entry i has level level(i).
std::vector<std::array<uint8_t, 4>> GreyPaletteOf(size_t count, uint8_t (*level)(size_t));

// A palette of `count` entries of different colours, none of them grey.
std::vector<std::array<uint8_t, 4>> ColourPaletteOf(size_t count);

// Bytes of one row layout: `rowCount` stored rows of `rowBytes` pixel bytes, each padded to
// `stride` with 0xEE; pixel byte i of stored row r is (r * 31 + i * 7 + 1) mod 256.
std::vector<uint8_t> PatternRows(size_t rowBytes, size_t stride, size_t rowCount);

// The test picture: smooth, and different under a vertical flip or a red/blue swap.
Rgb TestPicture(uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// Pixel (x, y), y counted from the top, of an encoder raster, read by the layout rules: rows
// bottom-up, stride padded to 4 bytes, 16-bit 5-5-5 fields scaled by 8, pixelOrder 1 blue-first.
Rgb RasterPixel(const RasterImage& image, uint32_t x, uint32_t y);
