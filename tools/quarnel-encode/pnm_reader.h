// Netpbm input: binary PPM (P6) and PGM (P5) with a maximum sample value of 255.
//
// The samples are stored top-down without row padding, red first; they are copied into a
// bottom-up raster with rows padded to 4 bytes (24-bit red-first for PPM, 8-bit grey for PGM).
// Comments ('#' to the end of the line) are allowed between header fields. Only the first image
// of a file is read; bytes after it are ignored.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "raster_image.h"

// On success fills `image` (which owns its pixels) and returns true. On failure returns false
// with the reason in `error`; nothing outside `file` is ever read.
bool ReadPnm(std::span<const uint8_t> file, RasterImage& image, std::string& error);
