/*
 * Decodes a JPEG stream into tightly packed RGB or grey pixels, reporting failure through ok and
 * error, and scores how closely two byte buffers match.
 */
#include "jpeg_decoder.h"

#include <turbojpeg.h>

#include <cmath>
#include <limits>

DecodedImage DecodeJpeg(const std::vector<uint8_t>& stream, bool grey) {
    DecodedImage image;
    tjhandle handle = tjInitDecompress();
    int colourspace = 0;
    if (tjDecompressHeader3(handle, stream.data(), static_cast<unsigned long>(stream.size()),
                            &image.width, &image.height, &image.subsampling, &colourspace) != 0) {
        // Copied before tjDestroy, because the message is stored in the handle.
        image.error = tjGetErrorStr2(handle);
        tjDestroy(handle);
        return image;
    }
    const int channels = grey ? 1 : 3;
    // Casting width first keeps the product in size_t, beyond int range.
    image.pixels.resize(size_t(image.width) * image.height * channels);
    // Strict: a warning (corrupt data, premature end) is a failure too.
    if (tjDecompress2(handle, stream.data(), static_cast<unsigned long>(stream.size()),
                      image.pixels.data(), image.width, 0, image.height,
                      grey ? TJPF_GRAY : TJPF_RGB,
                      TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING) != 0) {
        image.error = tjGetErrorStr2(handle);
        tjDestroy(handle);
        return image;
    }
    tjDestroy(handle);
    image.ok = true;
    return image;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Without the empty check, two empty buffers would leave squares at zero and score as a
    // perfect match.
    if (a.size() != b.size() || a.empty()) {
        return 0.0;
    }
    double squares = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        squares += d * d;
    }
    if (squares == 0.0) {
        return std::numeric_limits<double>::infinity();
    }
    // This is 255 squared over the mean squared error, in dB: if every byte differs by 1, about
    // 48.13.
    return 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}
