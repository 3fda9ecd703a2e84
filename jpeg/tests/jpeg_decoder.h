// libjpeg-turbo as the independent judge of the streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedImage {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    int subsampling = -1;         // TJSAMP_*
    std::vector<uint8_t> pixels;  // RGB, or grey when decoded as grey
};

DecodedImage DecodeJpeg(const std::vector<uint8_t>& stream, bool grey);

// Peak signal-to-noise ratio in dB between two equally sized 8-bit pictures.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
