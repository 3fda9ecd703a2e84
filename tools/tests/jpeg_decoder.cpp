/*
 * Decodes a JPEG in two steps, the header first to size the sample buffer and then the pixels, and
 * turns summed squared differences into decibels.
 */
#include "jpeg_decoder.h"

#include <turbojpeg.h>

#include <cmath>

Rgb DecodedImage::Pixel(int x, int y) const {
    // In an RGB image of width 4, pixel (1, 2) has index 9 and its samples start at 27.
    const size_t index = size_t(y) * size_t(width) + size_t(x);
    if (grey) {
        return {samples[index], samples[index], samples[index]};
    }
    return {samples[3 * index], samples[3 * index + 1], samples[3 * index + 2]};
}

bool DecodeJpeg(std::span<const uint8_t> stream, bool grey, DecodedImage& image,
                std::string& error) {
    tjhandle handle = tjInitDecompress();
    int subsampling = 0;
    int colourspace = 0;
    bool ok = tjDecompressHeader3(handle, stream.data(), static_cast<unsigned long>(stream.size()),
                                  &image.width, &image.height, &subsampling, &colourspace) == 0;
    if (ok) {
        image.grey = grey;
        const int pixelFormat = grey ? TJPF_GRAY : TJPF_RGB;
        image.samples.assign(size_t(image.width) * size_t(image.height) * (grey ? 1 : 3), 0);
        // Pitch 0 means rows without padding, as Pixel expects; a mere warning also fails the
        // decode.
        ok = tjDecompress2(handle, stream.data(), static_cast<unsigned long>(stream.size()),
                           image.samples.data(), image.width, 0, image.height, pixelFormat,
                           TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING) == 0;
    }
    if (!ok) {
        // The message is copied before tjDestroy frees the handle that holds it.
        error = tjGetErrorStr2(handle);
    }
    tjDestroy(handle);
    return ok;
}

double PsnrFromSquaredError(double squaredError, double sampleCount) {
    // Identical samples would make the ratio infinite, so they get a finite 99.
    if (squaredError == 0) {
        return 99.0;
    }
    return 10.0 * std::log10(255.0 * 255.0 * sampleCount / squaredError);
}
