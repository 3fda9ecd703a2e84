// The built-in test chart, encoded when no input file is given. It is generated in code and
// depends only on its size, so every run with the same size encodes the same pixels. From the
// top: colour bars; grey, red, green, blue and hue gradients; fine lines (vertical and horizontal
// line gratings down to one-pixel pitch, and a zone plate whose rings reach that pitch at its
// rim); and lines of block-letter text at several sizes, the kind of sharp edges a printer page
// holds.
#pragma once

#include <cstdint>

#include "input/raster_image.h"

// A4 at 300 dpi.
inline constexpr uint32_t kDefaultChartWidth = 2480;
inline constexpr uint32_t kDefaultChartHeight = 3508;

// Returns the chart as a 24-bit blue-first bottom-up raster. Any size of at least 1x1 works;
// the caller keeps it within CheckRasterGeometry's limits.
RasterImage GenerateTestChart(uint32_t width, uint32_t height);
