// Sets the resolution of a JFIF stream that Quarnel wrote. The library's APP0 segment states no
// resolution (units 0, densities 1 and 1: square pixels); the tool fills in the units and the
// two densities in place, which changes no length, so the stream stays exactly as long.
#pragma once

#include <cstdint>
#include <span>

// Sets units 1 (dots per inch) and the densities `x` and `y` in the APP0 segment that follows
// SOI. Returns false, changing nothing, if the stream does not start with SOI and a JFIF APP0.
bool SetJfifDensity(std::span<uint8_t> stream, uint16_t x, uint16_t y);
