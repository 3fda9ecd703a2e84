// A BMP's stored rows turned into the encoder's raster: rows bottom-up, padded to 4 bytes, blue
// first. Each function fills `image`, which the caller has allocated with the image's geometry
// and raster format, in one pass over the stored rows in file order, telling `release` (see
// input_release.h) how far it has read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "input/bmp_palette.h"
#include "input/input_release.h"
#include "input/raster_image.h"

// The pixel array as the file stores it.
struct BmpStoredRows {
    // At least (height - 1) * stride bytes and the last row's pixel bytes.
    std::span<const uint8_t> bytes;
    size_t fileOffset = 0;  // where `bytes` start in the file
    uint64_t stride = 0;    // bytes per stored row, padding included
    bool topDown = false;   // the first stored row is the top row
};

// Rows whose pixels are already in the raster's format (8-bit grey levels, 24 or 32 bits):
// copied, only their order changed.
void CopyBmpRows(const BmpStoredRows& rows, RasterImage& image, const ReleaseInput& release);

// 16-bit rows (red high, blue low, green 5 or 6 bits in between) expanded into a 24-bit raster,
// each channel of n bits with value v becoming v * 255 / (2^n - 1) rounded to the nearest, so
// that full intensity stays 255.
void ExpandSixteenBitBmpRows(const BmpStoredRows& rows, uint8_t greenBits, RasterImage& image,
                             const ReleaseInput& release);

// Rows of 1-, 4- or 8-bit palette indices (the leftmost pixel in the high bits of its byte)
// mapped through `palette`: into an 8-bit raster its grey levels, into a 24-bit raster its
// colours. Fails on the first index past the palette's entries, naming that pixel in `error`.
bool ExpandIndexedBmpRows(const BmpStoredRows& rows, uint16_t bitCount, const BmpPalette& palette,
                          RasterImage& image, const ReleaseInput& release, std::string& error);
