// What the benchmarks share: a PPM read into a bottom-up 24-bit raster, the
// settings they encode it with (24-bit blue-first, 4:2:0, quality 85), and
// clocks and medians.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <time.h>

#include "quarnel.h"

namespace bench {

struct Raster {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    std::vector<uint8_t> bottomUp;  // blue-first 24-bit rows, the top row last
};

// The next header field of a PPM, past whitespace and '#' comments.
inline std::string HeaderField(std::ifstream& file) {
    std::string field;
    for (int c = file.get(); c != EOF; c = file.get()) {
        if (c == '#') {
            while (c != EOF && c != '\n') {
                c = file.get();
            }
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!field.empty()) {
                return field;  // the one whitespace byte after the last field is taken too
            }
        } else {
            field += char(c);
        }
    }
    return field;
}

inline bool ReadPpm(const char* path, Raster& raster) {
    std::ifstream file(path, std::ios::binary);
    const std::string magic = HeaderField(file);
    raster.width = uint32_t(std::strtoul(HeaderField(file).c_str(), nullptr, 10));
    raster.height = uint32_t(std::strtoul(HeaderField(file).c_str(), nullptr, 10));
    const unsigned maxValue = unsigned(std::strtoul(HeaderField(file).c_str(), nullptr, 10));
    if (!file || magic != "P6" || maxValue != 255 || raster.width == 0 || raster.height == 0) {
        return false;
    }
    std::vector<uint8_t> rgb(size_t{raster.width} * raster.height * 3);
    file.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    if (!file) {
        return false;
    }
    raster.stride = (raster.width * 3 + 3) & ~3u;
    raster.bottomUp.assign(size_t{raster.stride} * raster.height, 0);
    for (uint32_t y = 0; y < raster.height; ++y) {
        const uint8_t* from = rgb.data() + size_t{y} * raster.width * 3;
        uint8_t* to = raster.bottomUp.data() + size_t{raster.height - 1 - y} * raster.stride;
        for (uint32_t x = 0; x < raster.width; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return true;
}

inline double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}


// The raster as the band interface and segments take it, writing.
inline QuarnelImage ImageOf(const Raster& raster) {
    QuarnelImage image = {};
    image.width = raster.width;
    image.height = raster.height;
    image.bitsPerPixel = 24;
    image.quality = 85;
    image.sampling = QUARNEL_SAMPLING_H2V2;
    image.pixelOrder = 1;
    image.mode = QUARNEL_MODE_WRITE;
    return image;
}

// The same raster as Jpeg_EncodeStart takes it; the caller sets the output.
inline JpegEncodeParams ParamsOf(const Raster& raster) {
    JpegEncodeParams params = {};
    params.width = raster.width;
    params.height = raster.height;
    params.bitsPerPixel = 24;
    params.quality = 85;
    params.sampling = QUARNEL_SAMPLING_H2V2;
    params.pixelOrder = 1;
    params.srcData = raster.bottomUp.data();
    params.srcSize = uint32_t(raster.bottomUp.size());
    return params;
}

// The calling thread's CPU time, in seconds.
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}  // namespace bench
