#pragma once

#include <cstdint>

namespace quarnel {

// The two base quantization tables written into DQT, each as a DQT table
// entry: Pq*16+Tq, then 64 values in natural (row-major) order. Quality
// scaling is applied when they are written.
constexpr unsigned kDqtTableSize = 65;
extern const uint8_t DqtSource[2 * kDqtTableSize];

}  // namespace quarnel
