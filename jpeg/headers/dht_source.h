#pragma once

#include <cstdint>

namespace quarnel {

// The four Huffman table specifications written into DHT, back to back, each
// as a DHT table entry: Tc*16+Th, BITS[1..16], HUFFVAL. The first two (luma DC
// and AC) take 208 bytes, and so do the last two (chroma DC and AC).
constexpr unsigned kDhtSourceSize = 416;
constexpr unsigned kDhtLumaTablesSize = 208;
extern const uint8_t DhtSource[kDhtSourceSize];

}  // namespace quarnel
