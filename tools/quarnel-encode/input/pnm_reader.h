// Netpbm input: PPM and PGM, binary (P6, P5) and plain (P3, P2), with any maximum sample value
// from 1 to 65535.
//
// Samples are scaled to 8 bits with rounding (v * 255 / maxval, to the nearest); binary samples
// take one byte when the maximum is below 256 and two, most significant first, otherwise. A
// sample above the maximum is refused, naming its column and row, and numbers may have leading
// zeros. The rows are stored top-down without padding, red first; they are written into a
// bottom-up raster with rows padded to 4 bytes (24-bit red-first for PPM, 8-bit grey for PGM) in
// one pass. Comments ('#' to the end of the line) are allowed between header fields, and between
// the samples of a plain file. Only the first image of a file is read; when another follows,
// `image.notice` says so.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "input/input_release.h"
#include "input/raster_image.h"

// On success fills `image` (which owns its pixels) and returns true. On failure returns false
// with the reason in `error`; nothing outside `file` is ever read.
// `release` (see input_release.h) hears of the file bytes the reader is done with.
bool ReadPnm(std::span<const uint8_t> file, RasterImage& image, std::string& error,
             const ReleaseInput& release = {});
