#pragma once

#include <cstdint>

namespace quarnel {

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

// RgbToYCbCr of one pixel in 16-bit arithmetic that gives the same results,
// so that a loop of these can run in 16-bit vector lanes on any processor:
// 77R + 150G + 29B + 128 is at most 65408; with v = 128B - 43R - 85G (within
// ±32640), ((v + 128) >> 8) + 128 equals ((v >> 1) + 64 + 16384) >> 7, whose
// one result above 255 (256) is limited. Cr alike. Y never needs the limit
// and nothing falls below 0.
inline void ConvertPixel16(uint16_t r, uint16_t g, uint16_t b, uint8_t* y, uint8_t* cb,
                           uint8_t* cr) {
    const uint16_t luma = static_cast<uint16_t>(77 * r + 150 * g + 29 * b + 128);
    const int16_t vb = static_cast<int16_t>(128 * b - 43 * r - 85 * g);
    const int16_t vr = static_cast<int16_t>(128 * r - 21 * b - 107 * g);
    const int16_t blue = static_cast<int16_t>(static_cast<uint16_t>((vb >> 1) + 16448) >> 7);
    const int16_t red = static_cast<int16_t>(static_cast<uint16_t>((vr >> 1) + 16448) >> 7);
    *y = static_cast<uint8_t>(luma >> 8);
    *cb = static_cast<uint8_t>(blue < 255 ? blue : 255);
    *cr = static_cast<uint8_t>(red < 255 ? red : 255);
}

}  // namespace quarnel
