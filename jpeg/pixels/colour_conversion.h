#pragma once

#include <cstdint>

struct YCbCr {
    uint8_t y;
    uint8_t cb;
    uint8_t cr;
};

// JFIF RGB to YCbCr with the weights scaled by 256 and rounded
// (77 + 150 + 29 = 256, 43 + 85 = 128, 21 + 107 = 128); the 128 inside each
// bracket adds one half before the shift. >> of a negative int is an arithmetic
// shift (floor) in C++20. Only the Cb of pure blue and the Cr of pure red
// reach 256 and need the limit; nothing falls below 1.
inline YCbCr RgbToYCbCr(int32_t r, int32_t g, int32_t b) {
    const int32_t y = (77 * r + 150 * g + 29 * b + 128) >> 8;
    const int32_t cb = ((128 * b + 128 - 43 * r - 85 * g) >> 8) + 128;
    const int32_t cr = ((128 * r + 128 - 21 * b - 107 * g) >> 8) + 128;
    auto limit = [](int32_t value) {
        return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    };
    return {limit(y), limit(cb), limit(cr)};
}
