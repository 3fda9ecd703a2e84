// The vector fetch functions of each width: colour conversion and MCU
// assembly fused in one pass for MCUs that lie wholly inside the image and
// the raster; edge MCUs, and any MCU whose lines would run past the raster,
// go to the portable fetch function of the format, which gives them their
// edge repetition and their failure statuses.
#pragma once

#include <array>

#include "context/encoder_context.h"
#include "context/sampling_mode.h"

namespace quarnel {

// One width's fetch functions; the colour ones indexed by sampling mode
// (kSamplingH2V2, kSamplingH2V1, kSamplingH1V1). A null entry: the width has no fetch
// of its own for that format.
struct VectorFetchFunctions {
    FetchMcuFunction grey8;
    std::array<FetchMcuFunction, 3> rgb16, bgr16, rgb24, bgr24, rgb32, bgr32;
};

extern const VectorFetchFunctions kFetchMcuSse4;
extern const VectorFetchFunctions kFetchMcuAvx2;
// 24- and 32-bit only; the AVX-512 level takes the others from kFetchMcuAvx2.
extern const VectorFetchFunctions kFetchMcuAvx512;

}  // namespace quarnel
