// The test driver of examples/stream_ppm.c. It writes the inputs the example
// reads and judges what the example wrote:
//
//   stream_ppm_test_driver image P6|P5 WIDTH HEIGHT   a PPM or PGM to standard output
//   stream_ppm_test_driver bad NAME                   a malformed input to standard output
//   stream_ppm_test_driver check P6|P5 WIDTH HEIGHT JPEG
//
// `check` rebuilds the same pixels as a bottom-up raster with rows padded to 4
// bytes and encodes it with Jpeg_EncodeStart, whose bytes the band interface
// must repeat; then libjpeg-turbo decodes the example's file, which must have
// the image's size, components and sampling and pixels close to the input
// (this catches a driver whose own raster were upside down). Exit code 0 when
// everything holds, 1 with a message otherwise, 2 for a wrong command line.
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quarnel.h"

namespace {

struct ImageSize {
    bool colour = true;  // P6; P5 is grey
    uint32_t width = 0;
    uint32_t height = 0;
    size_t Channels() const { return colour ? 3 : 1; }
};

// The pixels, R, G, B (or grey) top row first: a sinusoid across, a ramp from
// top to bottom, and a fine ripple that gives the coder work (the stream of
// 640 x 480 pixels fills 13 of the example's 4096-byte buffers).
std::vector<uint8_t> MakePixels(const ImageSize& size) {
    std::vector<uint8_t> pixels(size.width * size.Channels() * size.height);
    uint8_t* sample = pixels.data();
    for (uint32_t y = 0; y < size.height; ++y) {
        for (uint32_t x = 0; x < size.width; ++x) {
            const int wave = int(128 + 90 * std::sin(x * 0.21 + y * 0.05));
            const int ramp = int(255 * y / (size.height > 1 ? size.height - 1 : 1));
            const int ripple = int((x * 7 + y * 13) % 11) - 5;
            if (size.colour) {
                *sample++ = uint8_t(std::clamp(wave + ripple, 0, 255));
                *sample++ = uint8_t(std::clamp(ramp + ripple, 0, 255));
                *sample++ = uint8_t(255 * x / (size.width > 1 ? size.width - 1 : 1));
            } else {
                *sample++ = uint8_t(std::clamp((wave + ramp) / 2 + ripple, 0, 255));
            }
        }
    }
    return pixels;
}

bool WriteAll(const void* bytes, size_t count) {
    return std::fwrite(bytes, 1, count, stdout) == count && std::fflush(stdout) == 0;
}

int WriteImage(const ImageSize& size) {
    const std::string header = std::string(size.colour ? "P6" : "P5") +
                               "\n# stream_ppm test image\n" + std::to_string(size.width) + " " +
                               std::to_string(size.height) + "\n255\n";
    const std::vector<uint8_t> pixels = MakePixels(size);
    return WriteAll(header.data(), header.size()) && WriteAll(pixels.data(), pixels.size()) ? 0
                                                                                            : 1;
}

// Inputs the example must refuse, by name.
struct BadInput {
    const char* name;
    std::string bytes;
};

int WriteBadInput(const std::string& name) {
    const BadInput inputs[] = {
        {"empty", ""},
        {"plain-ppm", "P3\n2 1\n255\n0 0 0 255 255 255\n"},
        {"maximum-65535", "P6\n2 1\n65535\n" + std::string(12, '\x7f')},
        {"maximum-15", "P5\n2 1\n15\n" + std::string(2, '\x07')},
        {"zero-width", "P5\n0 3\n255\n"},
        {"width-65536", "P6\n65536 1\n255\n"},
        {"no-height", "P6\n4 \n# nothing follows\n"},
        {"short-pixels", "P5\n4 4\n255\n" + std::string(9, 'x')},  // 2 whole rows of 4
    };
    for (const BadInput& input : inputs) {
        if (name == input.name) {
            return WriteAll(input.bytes.data(), input.bytes.size()) ? 0 : 1;
        }
    }
    std::fprintf(stderr, "stream_ppm_test_driver: no bad input named %s\n", name.c_str());
    return 2;
}

// The stream Jpeg_EncodeStart writes for the pixels, with the example's settings.
std::vector<uint8_t> EncodeWhole(const ImageSize& size, const std::vector<uint8_t>& pixels) {
    const uint32_t bitsPerPixel = size.colour ? 24 : 8;
    const size_t rowBytes = size.width * size.Channels();
    const size_t rowStride = ((size.width * bitsPerPixel + 31) / 32) * 4;
    std::vector<uint8_t> raster(rowStride * size.height, 0);
    for (uint32_t y = 0; y < size.height; ++y) {
        std::memcpy(&raster[(size.height - 1 - y) * rowStride], &pixels[y * rowBytes], rowBytes);
    }
    JpegEncodeParams params = {};
    params.srcData = raster.data();
    params.srcSize = uint32_t(raster.size());
    params.width = size.width;
    params.height = size.height;
    params.bitsPerPixel = uint16_t(bitsPerPixel);
    params.quality = 85;
    params.sampling = QUARNEL_SAMPLING_H2V2;
    params.pixelOrder = QUARNEL_PIXEL_ORDER_RGB;
    if (Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT) != QUARNEL_STATUS_OK) return {};
    std::vector<uint8_t> stream(params.dstSize);
    params.dstData = stream.data();
    if (Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE) != QUARNEL_STATUS_OK) return {};
    stream.resize(params.dstSize);
    return stream;
}

// The decoded image must be the input, up to the loss of quality 85: the mean
// difference per sample is below 3 for these images, and one turned upside
// down or with its channels swapped differs by tens.
constexpr double kMaxMeanDifference = 6.0;

bool DecodesToPixels(const ImageSize& size, const std::vector<uint8_t>& pixels,
                     std::vector<uint8_t>& stream) {
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = -1, colourspace = -1;
    bool ok = tjDecompressHeader3(decoder, stream.data(), stream.size(), &width, &height,
                                  &subsampling, &colourspace) == 0;
    const int expectedSubsampling = size.colour ? TJSAMP_420 : TJSAMP_GRAY;
    if (!ok || uint32_t(width) != size.width || uint32_t(height) != size.height ||
        subsampling != expectedSubsampling) {
        std::fprintf(stderr, "decoded header: %dx%d, sampling %d; expected %ux%u, sampling %d\n",
                     width, height, subsampling, size.width, size.height, expectedSubsampling);
        tjDestroy(decoder);
        return false;
    }
    std::vector<uint8_t> decoded(pixels.size());
    ok = tjDecompress2(decoder, stream.data(), stream.size(), decoded.data(), width, 0, height,
                       size.colour ? TJPF_RGB : TJPF_GRAY, TJFLAG_ACCURATEDCT) == 0;
    tjDestroy(decoder);
    if (!ok) {
        std::fprintf(stderr, "libjpeg-turbo cannot decode the example's stream\n");
        return false;
    }
    double difference = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        difference += std::abs(int(decoded[i]) - int(pixels[i]));
    }
    const double mean = difference / double(pixels.size());
    if (mean > kMaxMeanDifference) {
        std::fprintf(stderr, "decoded pixels differ from the input by %.2f on average\n", mean);
        return false;
    }
    return true;
}

int Check(const ImageSize& size, const std::string& jpegPath) {
    std::ifstream file(jpegPath, std::ios::binary);
    std::vector<uint8_t> written{std::istreambuf_iterator<char>(file),
                                 std::istreambuf_iterator<char>()};
    const std::vector<uint8_t> pixels = MakePixels(size);
    const std::vector<uint8_t> expected = EncodeWhole(size, pixels);
    if (expected.empty()) {
        std::fprintf(stderr, "Jpeg_EncodeStart failed on the test image\n");
        return 1;
    }
    if (written != expected) {
        size_t at = 0;
        while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
        std::fprintf(stderr,
                     "%s: %zu bytes, Jpeg_EncodeStart writes %zu; they differ from byte %zu\n",
                     jpegPath.c_str(), written.size(), expected.size(), at);
        return 1;
    }
    return DecodesToPixels(size, pixels, written) ? 0 : 1;
}

bool ParseSize(const char* kind, const char* width, const char* height, ImageSize& size) {
    if (std::strcmp(kind, "P6") != 0 && std::strcmp(kind, "P5") != 0) return false;
    size.colour = std::strcmp(kind, "P6") == 0;
    size.width = uint32_t(std::strtoul(width, nullptr, 10));
    size.height = uint32_t(std::strtoul(height, nullptr, 10));
    return size.width > 0 && size.height > 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    ImageSize size;
    if (command == "image" && argc == 5 && ParseSize(argv[2], argv[3], argv[4], size)) {
        return WriteImage(size);
    }
    if (command == "bad" && argc == 3) {
        return WriteBadInput(argv[2]);
    }
    if (command == "check" && argc == 6 && ParseSize(argv[2], argv[3], argv[4], size)) {
        return Check(size, argv[5]);
    }
    std::fprintf(stderr, "usage: stream_ppm_test_driver image P6|P5 WIDTH HEIGHT\n"
                         "       stream_ppm_test_driver bad NAME\n"
                         "       stream_ppm_test_driver check P6|P5 WIDTH HEIGHT JPEG\n");
    return 2;
}
