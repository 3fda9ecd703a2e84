// libjpeg-turbo as the independent judge of the streams the tool writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "test_images.h"

struct DecodedImage {
    int width = 0;
    int height = 0;
    bool grey = false;
    std::vector<uint8_t> samples;  // top-down, RGB triples or grey bytes, no padding
    Rgb Pixel(int x, int y) const;
};

// Decodes `stream` into RGB (or grey when `grey`); on failure returns false with
// libjpeg-turbo's message in `error`.
bool DecodeJpeg(std::span<const uint8_t> stream, bool grey, DecodedImage& image,
                std::string& error);

// Peak signal-to-noise ratio in dB of `decoded` against `expected(x, y)` over all channels
// (the grey channel only for a grey image).
template <typename Expected>
double Psnr(const DecodedImage& decoded, Expected expected);

double PsnrFromSquaredError(double squaredError, double sampleCount);

template <typename Expected>
double Psnr(const DecodedImage& decoded, Expected expected) {
    double squaredError = 0;
    double samples = 0;
    for (int y = 0; y < decoded.height; ++y) {
        for (int x = 0; x < decoded.width; ++x) {
            const Rgb want = expected(x, y);
            const Rgb got = decoded.Pixel(x, y);
            const int differences[3] = {want.red - got.red, want.green - got.green,
                                        want.blue - got.blue};
            for (int channel = 0; channel < (decoded.grey ? 1 : 3); ++channel) {
                squaredError += double(differences[channel]) * differences[channel];
                samples += 1;
            }
        }
    }
    return PsnrFromSquaredError(squaredError, samples);
}
