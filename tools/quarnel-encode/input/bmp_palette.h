// The palette (colour table) of a BMP of 1, 4 or 8 bits per pixel: each pixel is an index into
// it. An all-grey palette makes a grey image, which the encoder takes as one channel.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "input/bmp_header.h"

struct BmpPalette {
    struct Colour {
        uint8_t blue;
        uint8_t green;
        uint8_t red;
    };
    std::array<Colour, 256> colours{};  // valid below entryCount
    uint32_t entryCount = 0;
    bool grey = false;      // every entry has red = green = blue
    bool identity = false;  // 256 entries and entry i is grey level i: an index is its own level
};

// Reads the header.paletteEntries entries at header.paletteOffset, 3 or 4 bytes each as the
// header form says. Fails, with the reason in `error`, when the file ends inside them.
bool ReadBmpPalette(std::span<const uint8_t> file, const BmpHeader& header, BmpPalette& palette,
                    std::string& error);
