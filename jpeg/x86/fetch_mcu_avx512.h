// AVX-512 pixel fetch for 24- and 32-bit rasters: byte permutes split the
// channels of 32 pixels at once, colour conversion and MCU assembly stay fused
// as at the AVX2 level. Edge MCUs, and any MCU whose lines would run past the
// raster, go to the portable fetch function.
#pragma once

#include <cstdint>

#include "context/encoder_context.h"

// The AVX-512 fetch function for a format and sampling mode, or null for the
// formats this level leaves to the AVX2 fetch (16 and 8 bits per pixel).
FetchMcuFunction ChooseFetchMcuAvx512(uint16_t bitsPerPixel, uint8_t pixelOrder, uint8_t sampling);
