#include "jfif_density.h"

#include <cstring>

namespace {

// Offsets in the stream (JFIF 1.02, section "JFIF file syntax"): SOI (2 bytes), the APP0
// marker (2), its length (2), the identifier "JFIF\0" (5), the version (2), then the units
// byte and the horizontal and vertical densities, big-endian 16-bit each.
constexpr size_t kIdentifierOffset = 6;
constexpr size_t kUnitsOffset = 13;
constexpr size_t kDensityXOffset = 14;
constexpr size_t kDensityYOffset = 16;
constexpr size_t kFieldsEnd = 18;
constexpr uint8_t kUnitsDotsPerInch = 1;

}  // namespace

bool SetJfifDensity(std::span<uint8_t> stream, uint16_t x, uint16_t y) {
    if (stream.size() < kFieldsEnd || stream[0] != 0xFF || stream[1] != 0xD8 ||
        stream[2] != 0xFF || stream[3] != 0xE0 ||
        std::memcmp(stream.data() + kIdentifierOffset, "JFIF", 5) != 0) {
        return false;
    }
    stream[kUnitsOffset] = kUnitsDotsPerInch;
    stream[kDensityXOffset] = static_cast<uint8_t>(x >> 8);
    stream[kDensityXOffset + 1] = static_cast<uint8_t>(x);
    stream[kDensityYOffset] = static_cast<uint8_t>(y >> 8);
    stream[kDensityYOffset + 1] = static_cast<uint8_t>(y);
    return true;
}
