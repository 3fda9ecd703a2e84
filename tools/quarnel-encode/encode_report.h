// The line that --verbose prints for each encoded image.
#pragma once

#include <string>

#include "jpeg_encoding.h"
#include "raster_image.h"

// "NAME: WxH B-bit SAMPLING qQ, N bytes; counting pass T ms (S MP/s), writing pass T ms
// (S MP/s)" without a line end; the writing pass is left out for a counting-only run. Speeds are
// in megapixels (10^6 pixels) per second of each pass alone, reading the raster and coding it.
std::string DescribeEncode(const std::string& name, const RasterImage& image,
                           const EncodeSettings& settings, const EncodeOutcome& outcome,
                           bool countOnly);
