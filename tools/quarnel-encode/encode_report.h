// The line that --verbose prints for each encoded image.
#pragma once

#include <string>

#include "input/raster_image.h"
#include "jpeg_encoding.h"

// "NAME: WxH B-bit SAMPLING qQ, N bytes; writing pass T ms (S MP/s)" without a line end. The
// passes that ran are named: the writing pass alone as a rule, "counting pass T ms (S MP/s)"
// alone for a counting-only run, both when the stream had to be counted first (the writing
// time is then that of both writing passes). Speeds are in megapixels (10^6 pixels) per second
// of each pass alone, reading the raster and coding it.
std::string DescribeEncode(const std::string& name, const RasterImage& image,
                           const EncodeSettings& settings, const EncodeOutcome& outcome);
