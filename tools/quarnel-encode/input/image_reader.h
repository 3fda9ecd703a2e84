// Chooses the reader for an input file by its first bytes: "BM" for BMP, "P1".."P7" for Netpbm.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "input/input_release.h"
#include "input/raster_image.h"

// On success fills `image` and returns true; `file` must outlive `image` (a BMP may be used in
// place). On failure returns false with the reason in `error`.
// `release` (see input_release.h) hears of the file bytes the reader is done with.
bool ReadImage(std::span<const uint8_t> file, RasterImage& image, std::string& error,
               const ReleaseInput& release = {});
