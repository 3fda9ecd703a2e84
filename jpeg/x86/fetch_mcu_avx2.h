// AVX2 pixel fetch: colour conversion and MCU assembly fused in one pass for
// MCUs that lie wholly inside the image and the raster; edge MCUs, and any MCU
// whose lines would run past the raster, go to the portable fetch function,
// which gives them their edge repetition and their failure statuses.
#pragma once

#include <cstdint>

#include "context/encoder_context.h"

// The AVX2 fetch function for a format and sampling mode (sampling is ignored
// for 8 bits per pixel).
FetchMcuFunction ChooseFetchMcuAvx2(uint16_t bitsPerPixel, uint8_t pixelOrder, uint8_t sampling);
