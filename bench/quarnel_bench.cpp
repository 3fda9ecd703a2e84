// Times Quarnel's writing and counting passes against libjpeg-turbo
// (TurboJPEG, accurate integer DCT, bottom-up rows, preallocated output) on a
// rendered 300-dpi report page with photographs and on a large photograph,
// and the band interface's writing (Quarnel_EncodeRows, the whole image as one
// band and in bands of 16 rows) against Jpeg_EncodeStart's on the same rasters.
// The five encoders run interleaved, round after round, in one process, and
// each gets the median of its rounds, so drifting machine load hits them alike.
// It also counts heap calls during one encode and measures its stack depth.
//
// Usage: quarnel-bench PAGE.ppm PHOTO.jpg [PASTE.jpg...] [--rounds N] [--csv FILE]
//                      [--only 'IMAGE FORMAT']   (one case, e.g. 'photo 24-bit 4:4:4')
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

#include "page_layout.h"
#include "quarnel.h"

// ---------------------------------------------------------------------------
// Heap accounting: the benchmark binary interposes the C allocator, so every
// allocation made by the shared library during a measured call is seen here.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
}

namespace {
std::atomic<bool> heapCounting{false};
std::atomic<unsigned> heapCalls{0};
void NoteHeapCall() {
    if (heapCounting.load(std::memory_order_relaxed)) {
        heapCalls.fetch_add(1, std::memory_order_relaxed);
    }
}
}  // namespace

extern "C" void* malloc(size_t size) {
    NoteHeapCall();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    NoteHeapCall();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size) {
    NoteHeapCall();
    return __libc_realloc(pointer, size);
}
extern "C" void free(void* pointer) {
    if (pointer != nullptr) {
        NoteHeapCall();
    }
    __libc_free(pointer);
}

namespace {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // R, G, B, top row first
};

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

RgbImage DecodeJpegFile(const std::string& path) {
    std::vector<uint8_t> data = ReadFile(path);
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle, data.data(), data.size(), &width, &height, &subsampling,
                            &colourspace) != 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), tjGetErrorStr2(handle));
        std::exit(1);
    }
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height * 3);
    if (tjDecompress2(handle, data.data(), data.size(), image.pixels.data(), width, 0, height,
                      TJPF_RGB, TJFLAG_ACCURATEDCT) != 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), tjGetErrorStr2(handle));
        std::exit(1);
    }
    tjDestroy(handle);
    return image;
}

// Binary PPM (P6, maxval 255), as Ghostscript's ppmraw device writes it.
RgbImage ReadPpm(const std::string& path) {
    std::vector<uint8_t> data = ReadFile(path);
    size_t at = 0;
    auto token = [&]() {
        while (at < data.size() && (std::isspace(data[at]) || data[at] == '#')) {
            if (data[at] == '#') {
                while (at < data.size() && data[at] != '\n') ++at;
            } else {
                ++at;
            }
        }
        std::string text;
        while (at < data.size() && !std::isspace(data[at])) text += char(data[at++]);
        return text;
    };
    if (token() != "P6") {
        std::fprintf(stderr, "%s: not a binary PPM\n", path.c_str());
        std::exit(1);
    }
    RgbImage image;
    image.width = std::stoi(token());
    image.height = std::stoi(token());
    const int maxValue = std::stoi(token());
    ++at;
    if (maxValue != 255 || data.size() - at < size_t(image.width) * image.height * 3) {
        std::fprintf(stderr, "%s: unsupported PPM\n", path.c_str());
        std::exit(1);
    }
    image.pixels.assign(data.begin() + long(at),
                        data.begin() + long(at) + long(image.width) * image.height * 3);
    return image;
}

// Scales the photograph into the frame (area averaging, cropping to the
// frame's aspect ratio) and pastes it into the page.
void PastePicture(RgbImage& page, const RgbImage& photo, const PictureFrame& frame) {
    const double scale = page.height / kPageHeightPoints;
    const int left = int(std::lround(frame.left * scale));
    const int top = int(std::lround((kPageHeightPoints - frame.bottom - frame.height) * scale));
    const int width = int(std::lround(frame.width * scale));
    const int height = int(std::lround(frame.height * scale));
    const double step = std::min(double(photo.width) / width, double(photo.height) / height);
    const int box = std::max(1, int(step));
    for (int y = 0; y < height && top + y < page.height; ++y) {
        for (int x = 0; x < width && left + x < page.width; ++x) {
            const int sx = int(x * step), sy = int(y * step);
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0, count = 0;
                for (int j = 0; j < box && sy + j < photo.height; ++j) {
                    for (int i = 0; i < box && sx + i < photo.width; ++i) {
                        sum += photo.pixels[(size_t(sy + j) * photo.width + sx + i) * 3 + c];
                        ++count;
                    }
                }
                page.pixels[(size_t(top + y) * page.width + left + x) * 3 + c] =
                    uint8_t(sum / count);
            }
        }
    }
}

// A bottom-up raster in the layout both encoders read: rows padded to 4 bytes.
struct Raster {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int stride = 0;
    std::vector<uint8_t> bytes;
};

// 24-bit B, G, R; 32-bit B, G, R, unused; 8-bit grey: the Windows DIB layouts.
Raster MakeRaster(const RgbImage& image, int bitsPerPixel) {
    Raster raster;
    raster.width = image.width;
    raster.height = image.height;
    raster.bitsPerPixel = bitsPerPixel;
    raster.stride = ((image.width * bitsPerPixel + 31) / 32) * 4;
    raster.bytes.assign(size_t(raster.stride) * image.height, 0);
    const int bytesPerPixel = bitsPerPixel / 8;
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = raster.bytes.data() + size_t(image.height - 1 - y) * raster.stride;
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* rgb = &image.pixels[(size_t(y) * image.width + x) * 3];
            uint8_t* pixel = row + x * bytesPerPixel;
            if (bitsPerPixel == 8) {
                pixel[0] = uint8_t((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2] + 128) >> 8);
            } else {
                pixel[0] = rgb[2];
                pixel[1] = rgb[1];
                pixel[2] = rgb[0];
                if (bitsPerPixel == 32) pixel[3] = 0xFF;
            }
        }
    }
    return raster;
}

struct Case {
    const char* image;
    const Raster* raster;
    int sampling;  // QUARNEL_SAMPLING_*; ignored for grey
    const char* label;
};

JpegEncodeParams ParamsFor(const Case& c, std::vector<uint8_t>& output) {
    JpegEncodeParams params = {};
    params.srcData = c.raster->bytes.data();
    params.srcSize = uint32_t(c.raster->bytes.size());
    params.dstData = output.data();
    params.dstSize = uint32_t(output.size());
    params.width = uint32_t(c.raster->width);
    params.height = uint32_t(c.raster->height);
    params.bitsPerPixel = uint16_t(c.raster->bitsPerPixel);
    params.quality = 85;
    params.sampling = uint8_t(c.sampling);
    params.pixelOrder = QUARNEL_PIXEL_ORDER_BGR;
    return params;
}

// The benchmark thread's own CPU time: on a machine shared with other work the
// wall clock also counts the time the thread waits for a core.
double ThreadSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double Seconds(double start) {
    return ThreadSeconds() - start;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The band interface's settings for the case: those of ParamsFor, writing.
QuarnelImage ImageFor(const Case& c) {
    QuarnelImage image = {};
    image.width = uint32_t(c.raster->width);
    image.height = uint32_t(c.raster->height);
    image.bitsPerPixel = uint16_t(c.raster->bitsPerPixel);
    image.quality = 85;
    image.sampling = uint8_t(c.sampling);
    image.pixelOrder = QUARNEL_PIXEL_ORDER_BGR;
    image.mode = QUARNEL_MODE_WRITE;
    return image;
}

// Rows a call of Quarnel_EncodeRows gets: the whole image, or the band height a
// renderer or a file reader typically hands over.
constexpr uint32_t kWholeImage = 0;
constexpr uint32_t kBandRows = 16;

// Encodes the case's bottom-up raster through the band interface, read where
// it lies (top row last in memory, negative stride), bandRows rows a call
// (kWholeImage: one band), into `output`, which holds the whole stream.
// Returns the stream's length, or 0 if a call did not answer as it must.
uint64_t EncodeInBands(const Case& c, uint32_t bandRows, QuarnelEncoder& encoder,
                       std::vector<uint8_t>& output) {
    const QuarnelImage image = ImageFor(c);
    if (Quarnel_StartEncoder(&encoder, &image) != QUARNEL_STATUS_OK) return 0;
    const Raster& raster = *c.raster;
    const uint8_t* topRow = raster.bytes.data() + size_t(raster.height - 1) * raster.stride;
    QuarnelBand band = {};
    band.stride = -ptrdiff_t(raster.stride);
    band.output = output.data();
    band.outputSize = output.size();
    uint32_t rowsGiven = 0;
    for (;;) {
        if (band.rowCount == 0 && rowsGiven < image.height) {
            const uint32_t rowsLeft = image.height - rowsGiven;
            band.rows = topRow - ptrdiff_t(rowsGiven) * raster.stride;
            band.rowCount = bandRows == kWholeImage ? rowsLeft : std::min(bandRows, rowsLeft);
            rowsGiven += band.rowCount;
        }
        const uint16_t status = Quarnel_EncodeRows(&encoder, &band);
        if (status == QUARNEL_STATUS_OK) return band.produced;
        // The output holds any stream, so only rows can be missing, and only
        // while the image has some left.
        if (status != QUARNEL_STATUS_NEED_ROWS || rowsGiven == image.height) return 0;
    }
}

struct Timing {
    double quarnelWrite = 0, quarnelCount = 0, turbo = 0;  // median seconds
    double wholeBand = 0, sixteenRowBands = 0;            // band interface, writing
    size_t quarnelBytes = 0, turboBytes = 0;
};

// The stream the band interface wrote must be Jpeg_EncodeStart's, byte for byte.
void CheckSameStream(const Case& c, const char* how, uint64_t length,
                     const std::vector<uint8_t>& stream, const std::vector<uint8_t>& expected,
                     size_t expectedLength) {
    if (length == 0 || length != expectedLength ||
        std::memcmp(stream.data(), expected.data(), expectedLength) != 0) {
        std::fprintf(stderr, "%s %s: the band interface (%s) wrote %llu bytes, not the %zu of "
                             "Jpeg_EncodeStart\n",
                     c.image, c.label, how, static_cast<unsigned long long>(length),
                     expectedLength);
        std::exit(1);
    }
}

Timing TimeCase(const Case& c, int rounds, tjhandle turbo, QuarnelEncoder& encoder) {
    const Raster& raster = *c.raster;
    const bool grey = raster.bitsPerPixel == 8;
    const int turboSampling = grey ? TJSAMP_GRAY
                                   : (c.sampling == QUARNEL_SAMPLING_H2V2   ? TJSAMP_420
                                      : c.sampling == QUARNEL_SAMPLING_H2V1 ? TJSAMP_422
                                                                            : TJSAMP_444);
    const int turboFormat = grey ? TJPF_GRAY : raster.bitsPerPixel == 24 ? TJPF_BGR : TJPF_BGRX;
    std::vector<uint8_t> turboOutput(tjBufSize(raster.width, raster.height, turboSampling));
    std::vector<uint8_t> quarnelOutput(turboOutput.size() + (1u << 20));
    std::vector<uint8_t> bandOutput(quarnelOutput.size());

    std::vector<double> write, count, reference, wholeBand, sixteenRowBands;
    Timing timing;
    constexpr int kEncoders = 5;
    // Round 0 warms caches and page tables and is not counted. Jpeg_EncodeStart
    // writes first in it, so the band streams of every round can be checked.
    for (int round = 0; round <= rounds; ++round) {
        // The order rotates, so no encoder always runs right after another.
        for (int slot = 0; slot < kEncoders; ++slot) {
            const int which = (round + slot) % kEncoders;
            const double start = ThreadSeconds();
            if (which == 0) {
                JpegEncodeParams params = ParamsFor(c, quarnelOutput);
                if (Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE) != 0) {
                    std::fprintf(stderr, "%s: Quarnel writing pass failed\n", c.label);
                    std::exit(1);
                }
                const double seconds = Seconds(start);
                timing.quarnelBytes = params.dstSize;
                if (round > 0) write.push_back(seconds);
            } else if (which == 1) {
                JpegEncodeParams params = ParamsFor(c, quarnelOutput);
                if (Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT) != 0) {
                    std::fprintf(stderr, "%s: Quarnel counting pass failed\n", c.label);
                    std::exit(1);
                }
                const double seconds = Seconds(start);
                if (round > 0) count.push_back(seconds);
                if (timing.quarnelBytes != 0 && params.dstSize != timing.quarnelBytes) {
                    std::fprintf(stderr, "%s: counted %u bytes, wrote %zu\n", c.label,
                                 params.dstSize, timing.quarnelBytes);
                    std::exit(1);
                }
            } else if (which == 2) {
                unsigned char* destination = turboOutput.data();
                unsigned long size = turboOutput.size();
                if (tjCompress2(turbo, raster.bytes.data(), raster.width, raster.stride,
                                raster.height, turboFormat, &destination, &size, turboSampling, 85,
                                TJFLAG_BOTTOMUP | TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC) != 0) {
                    std::fprintf(stderr, "%s: %s\n", c.label, tjGetErrorStr2(turbo));
                    std::exit(1);
                }
                const double seconds = Seconds(start);
                timing.turboBytes = size;
                if (round > 0) reference.push_back(seconds);
            } else {
                const bool whole = which == 3;
                const uint64_t length =
                    EncodeInBands(c, whole ? kWholeImage : kBandRows, encoder, bandOutput);
                const double seconds = Seconds(start);
                CheckSameStream(c, whole ? "one band" : "16-row bands", length, bandOutput,
                                quarnelOutput, timing.quarnelBytes);
                if (round > 0) (whole ? wholeBand : sixteenRowBands).push_back(seconds);
            }
        }
    }
    timing.quarnelWrite = Median(write);
    timing.quarnelCount = Median(count);
    timing.turbo = Median(reference);
    timing.wholeBand = Median(wholeBand);
    timing.sixteenRowBands = Median(sixteenRowBands);
    return timing;
}

// ---------------------------------------------------------------------------
// Stack depth of one call: a region below the current frame is painted with a
// pattern, the call runs over it, and the lowest byte that no longer holds the
// pattern marks the deepest point the call reached.
constexpr size_t kPaintedBytes = 256 * 1024;
constexpr uint8_t kPaint = 0xA5;

__attribute__((noinline)) uintptr_t PaintStack() {
    volatile uint8_t region[kPaintedBytes];
    for (size_t i = 0; i < kPaintedBytes; ++i) region[i] = kPaint;
    return reinterpret_cast<uintptr_t>(&region[0]);
}

__attribute__((noinline)) size_t DeepestUse(uintptr_t regionStart, uintptr_t frameTop) {
    const volatile uint8_t* byte = reinterpret_cast<const volatile uint8_t*>(regionStart);
    size_t i = 0;
    while (i < kPaintedBytes && byte[i] == kPaint) ++i;
    return frameTop - (regionStart + i);
}

struct CallFootprint {
    unsigned heapCalls = 0;
    size_t stackBytes = 0;
};

// `encode` runs the measured calls and returns true if they succeeded.
template <typename Encode>
__attribute__((noinline)) CallFootprint MeasureCall(Encode encode) {
    volatile uint8_t marker = 0;
    const uintptr_t frameTop = reinterpret_cast<uintptr_t>(&marker);
    const uintptr_t regionStart = PaintStack();
    heapCalls = 0;
    heapCounting = true;
    const bool succeeded = encode();
    heapCounting = false;
    CallFootprint footprint;
    footprint.stackBytes = DeepestUse(regionStart, frameTop);
    footprint.heapCalls = heapCalls;
    if (!succeeded) {
        std::fprintf(stderr, "measured call failed\n");
        std::exit(1);
    }
    return footprint;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> inputs;
    int rounds = 15;
    std::string csvPath;
    std::string only;  // "IMAGE FORMAT" of the one case to run, or empty for all
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--csv" && i + 1 < argc) {
            csvPath = argv[++i];
        } else if (argument == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            inputs.push_back(argument);
        }
    }
    if (inputs.size() < 2) {
        std::fprintf(stderr, "usage: quarnel-bench PAGE.ppm PHOTO.jpg [PASTE.jpg...] "
                             "[--rounds N] [--csv FILE] [--only 'IMAGE FORMAT']\n");
        return 2;
    }

    RgbImage page = ReadPpm(inputs[0]);
    const RgbImage photo = DecodeJpegFile(inputs[1]);
    for (size_t f = 0; f < std::size(kPictureFrames); ++f) {
        const std::string& source = inputs.size() > 2 + f ? inputs[2 + f] : inputs[1];
        PastePicture(page, DecodeJpegFile(source), kPictureFrames[f]);
    }

    const Raster page24 = MakeRaster(page, 24), page32 = MakeRaster(page, 32),
                 page8 = MakeRaster(page, 8);
    const Raster photo24 = MakeRaster(photo, 24), photo32 = MakeRaster(photo, 32),
                 photo8 = MakeRaster(photo, 8);
    const Case cases[] = {
        {"page", &page24, QUARNEL_SAMPLING_H2V2, "24-bit 4:2:0"},
        {"page", &page24, QUARNEL_SAMPLING_H2V1, "24-bit 4:2:2"},
        {"page", &page24, QUARNEL_SAMPLING_H1V1, "24-bit 4:4:4"},
        {"page", &page32, QUARNEL_SAMPLING_H2V2, "32-bit 4:2:0"},
        {"page", &page8, QUARNEL_SAMPLING_H2V2, "8-bit grey"},
        {"photo", &photo24, QUARNEL_SAMPLING_H2V2, "24-bit 4:2:0"},
        {"photo", &photo24, QUARNEL_SAMPLING_H2V1, "24-bit 4:2:2"},
        {"photo", &photo24, QUARNEL_SAMPLING_H1V1, "24-bit 4:4:4"},
        {"photo", &photo32, QUARNEL_SAMPLING_H2V2, "32-bit 4:2:0"},
        {"photo", &photo8, QUARNEL_SAMPLING_H2V2, "8-bit grey"},
    };

    // The library reads QUARNEL_CPU_LEVEL itself and only lowers its level by
    // it; libjpeg-turbo runs its scalar code when JSIMD_FORCENONE is 1, its
    // SSE2 code when JSIMD_FORCESSE2 is 1.
    const char* levelRequest = std::getenv("QUARNEL_CPU_LEVEL");
    const char* level = levelRequest != nullptr ? levelRequest : "best";
    const char* forceNone = std::getenv("JSIMD_FORCENONE");
    const char* forceSse2 = std::getenv("JSIMD_FORCESSE2");
    const char* turboCode = forceNone != nullptr && std::strcmp(forceNone, "1") == 0   ? "scalar"
                            : forceSse2 != nullptr && std::strcmp(forceSse2, "1") == 0 ? "sse2"
                                                                                       : "simd";
    std::printf("Quarnel (CPU level: %s) vs libjpeg-turbo %s (TurboJPEG, accurate DCT, %s code),\n"
                "quality 85, one thread, %d interleaved rounds per case, medians of the thread's\n"
                "CPU time. page: %dx%d, photo: %dx%d.\n\n",
                level, TURBOJPEG_VERSION, turboCode, rounds, page.width, page.height, photo.width,
                photo.height);
    std::printf("| image | format | turbo MP/s | write MP/s | write ratio | count MP/s | count ratio "
                "| Quarnel bytes | turbo bytes |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
    // One CSV collects the runs of every level: rows are appended, the header
    // written when the file is new. Rates are megapixels per second.
    FILE* csv = csvPath.empty() ? nullptr : std::fopen(csvPath.c_str(), "a");
    if (csv && std::ftell(csv) == 0) {
        std::fprintf(csv, "level,turbo_code,image,format,turbo,write,count,band_whole,band_16\n");
    }

    // The band interface's state: static size, far too large for the stack.
    auto encoder = std::make_unique<QuarnelEncoder>();
    tjhandle turbo = tjInitCompress();
    double writeLog = 0, countLog = 0;
    double ratios = 0;
    std::vector<std::pair<const Case*, Timing>> timings;
    for (const Case& c : cases) {
        if (!only.empty() && only != std::string(c.image) + " " + c.label) {
            continue;
        }
        ++ratios;
        const Timing timing = TimeCase(c, rounds, turbo, *encoder);
        timings.emplace_back(&c, timing);
        const double megapixels = double(c.raster->width) * c.raster->height / 1e6;
        const double turboRate = megapixels / timing.turbo;
        const double writeRate = megapixels / timing.quarnelWrite;
        const double countRate = megapixels / timing.quarnelCount;
        writeLog += std::log(writeRate / turboRate);
        countLog += std::log(countRate / turboRate);
        std::printf("| %s | %s | %.0f | %.0f | %.2f | %.0f | %.2f | %zu | %zu |\n", c.image,
                    c.label, turboRate, writeRate, writeRate / turboRate, countRate,
                    countRate / turboRate, timing.quarnelBytes, timing.turboBytes);
        std::fflush(stdout);
        if (csv) {
            std::fprintf(csv, "%s,%s,%s,%s,%.1f,%.1f,%.1f,%.1f,%.1f\n", level, turboCode,
                         c.image, c.label, turboRate, writeRate, countRate,
                         megapixels / timing.wholeBand, megapixels / timing.sixteenRowBands);
        }
    }
    tjDestroy(turbo);
    const double n = ratios;
    std::printf("\nGeometric mean of the ratios: writing %.2f, counting %.2f\n",
                std::exp(writeLog / n), std::exp(countLog / n));
    if (csv) std::fclose(csv);

    // The band interface against Jpeg_EncodeStart, from the same interleaved
    // rounds. Ratios are speeds: the goals are at least 0.98 for the whole
    // image as one band and 0.95 for bands of 16 rows.
    std::printf("\nBand interface (Quarnel_EncodeRows, writing) against Jpeg_EncodeStart:\n\n");
    std::printf("| image | format | Jpeg_EncodeStart MP/s | one band MP/s | ratio "
                "| 16-row bands MP/s | ratio |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|\n");
    double wholeLog = 0, sixteenLog = 0;
    double wholeWorst = HUGE_VAL, sixteenWorst = HUGE_VAL;
    for (const auto& [c, timing] : timings) {
        const double megapixels = double(c->raster->width) * c->raster->height / 1e6;
        const double wholeRatio = timing.quarnelWrite / timing.wholeBand;
        const double sixteenRatio = timing.quarnelWrite / timing.sixteenRowBands;
        wholeLog += std::log(wholeRatio);
        sixteenLog += std::log(sixteenRatio);
        wholeWorst = std::min(wholeWorst, wholeRatio);
        sixteenWorst = std::min(sixteenWorst, sixteenRatio);
        std::printf("| %s | %s | %.0f | %.0f | %.3f | %.0f | %.3f |\n", c->image, c->label,
                    megapixels / timing.quarnelWrite, megapixels / timing.wholeBand, wholeRatio,
                    megapixels / timing.sixteenRowBands, sixteenRatio);
    }
    std::printf("\nOne band: geometric mean %.3f, lowest %.3f (goal: at least 0.98)\n"
                "16-row bands: geometric mean %.3f, lowest %.3f (goal: at least 0.95)\n",
                std::exp(wholeLog / n), wholeWorst, std::exp(sixteenLog / n), sixteenWorst);

    std::vector<uint8_t> output(size_t(photo24.stride) * photo24.height);
    std::printf("\nOne encode (photo, 24-bit 4:2:0), heap calls and deepest stack use:\n");
    for (uint8_t mode : {QUARNEL_MODE_COUNT, QUARNEL_MODE_WRITE}) {
        const CallFootprint footprint = MeasureCall([&] {
            JpegEncodeParams params = ParamsFor(cases[5], output);
            return Jpeg_EncodeStart(&params, mode) == QUARNEL_STATUS_OK;
        });
        std::printf("  Jpeg_EncodeStart, %s pass: %u heap calls, %zu bytes of stack\n",
                    mode == QUARNEL_MODE_WRITE ? "writing " : "counting", footprint.heapCalls,
                    footprint.stackBytes);
    }
    const CallFootprint bands = MeasureCall(
        [&] { return EncodeInBands(cases[5], kBandRows, *encoder, output) != 0; });
    std::printf("  Quarnel_EncodeRows, 16-row bands, writing: %u heap calls, %zu bytes of stack\n",
                bands.heapCalls, bands.stackBytes);
    return 0;
}
