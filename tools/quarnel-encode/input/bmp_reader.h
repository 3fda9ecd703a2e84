// Windows bitmap (BMP) input.
//
// Accepted: uncompressed (BI_RGB) 8-bit bitmaps with a grey palette, 16-bit 5-5-5, 24-bit and
// 32-bit bitmaps, and BI_BITFIELDS bitmaps whose masks describe those same 16- and 32-bit
// layouts. A bottom-up 8-, 24- or 32-bit bitmap's pixel array is already the encoder's raster
// (rows bottom-up, padded to 4 bytes, blue first), so the image then points into `file` without
// a copy. A top-down bitmap is copied into bottom-up order; an 8-bit bitmap whose grey palette is
// not the identity (entry i = i, i, i) is mapped through the palette into a new raster. A 16-bit
// 5-5-5 bitmap becomes a 24-bit raster, each 5-bit channel v scaled to v * 255 / 31 (rounded), so
// that full intensity stays 255.
//
// Refused, each with a message naming the reason: colour palettes, 1- and 4-bit bitmaps, 5-6-5
// and other bit-field layouts, RLE, JPEG and PNG compression, OS/2 core headers, and any header
// field or offset that does not fit the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "input/input_release.h"
#include "input/raster_image.h"

// On success fills `image` and returns true; `file` must outlive `image`. On failure returns
// false with the reason in `error`; nothing outside `file` is ever read.
// `release` (see input_release.h) hears of the file bytes the reader is done with.
bool ReadBmp(std::span<const uint8_t> file, RasterImage& image, std::string& error,
             const ReleaseInput& release = {});
