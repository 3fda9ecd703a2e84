// The line that --verbose prints for each encoded image.
#pragma once

#include <string>

#include "input/image_bands.h"
#include "jpeg_encoding.h"

// "NAME: WxH B-bit SAMPLING qQ, N bytes; writing pass T ms (S MP/s)" without a line end, or
// "counting pass T ms (S MP/s)" for a counting-only run. The one pass reads the input, codes it
// and writes the stream as it goes: its time and speed, in megapixels (10^6 pixels) per second,
// cover all three.
std::string DescribeEncode(const std::string& name, const ImageDescription& image,
                           const EncodeSettings& settings, const EncodeOutcome& outcome);
