// The built-in test chart, encoded when no input file is given. It is generated in code and
// depends only on its size, so every run with the same size encodes the same pixels. From the
// top: colour bars; grey, red, green, blue and hue gradients; fine lines (vertical and horizontal
// line gratings down to one-pixel pitch, and a zone plate whose rings reach that pitch at its
// rim); and lines of block-letter text at several sizes, the kind of sharp edges a printer page
// holds.
#pragma once

#include <cstdint>
#include <memory>

#include "input/image_bands.h"

// A4 at 300 dpi.
inline constexpr uint32_t kDefaultChartWidth = 2480;
inline constexpr uint32_t kDefaultChartHeight = 3508;

// Describes the chart in `image` (24-bit, blue first) and returns its rows, painted a band at a
// time as they are asked for, so that a chart of any size takes little memory. Any size of at
// least 1x1 works; the caller keeps it within CheckImageSize's limits.
std::unique_ptr<ImageBands> OpenTestChart(uint32_t width, uint32_t height, ImageDescription& image);
