// The chroma sampling modes of a colour image, as the request's sampling field
// holds them. The public header names the same values QUARNEL_SAMPLING_*
// (public_values.h, beside the public header, checks that the two agree).
#pragma once

#include <cstdint>

namespace quarnel {

constexpr uint8_t kSamplingH2V2 = 0;  // 4:2:0, 16x16 MCUs
constexpr uint8_t kSamplingH2V1 = 1;  // 4:2:2, 16x8 MCUs
constexpr uint8_t kSamplingH1V1 = 2;  // 4:4:4, 8x8 MCUs

}  // namespace quarnel
