// Encodes a fixed set of requests with Quarnel and prints one line per request: its name, the
// status and dstSize of the counting pass and of the writing pass, and a 64-bit FNV-1a hash of
// the output. The same source builds for Linux (linked against libquarnel.so) and for Windows
// (Quarnel.dll loaded with LoadLibraryA and GetProcAddress, as the printer driver binds it); the
// two outputs must be identical, byte for byte.
//
// Every input is generated here from integer arithmetic only, so both builds see the same
// bytes. A writing pass that fails is hashed over the whole output buffer, which is filled with
// a known pattern first, so that bytes written before the failure are compared too.
//
// The program also checks, on either platform, the rules that hold for every call: a counting
// and a writing pass agree on the length, nothing is written at or past dstSize, a rejected
// request leaves dstSize and the buffer untouched, and every failure code carries 0x2000. It
// exits with status 1 if any check fails.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quarnel.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using EncodeFunction = uint16_t (*)(JpegEncodeParams*, uint8_t);

EncodeFunction LoadEncoder() {
#if defined(_WIN32)
    HMODULE library = LoadLibraryA("Quarnel.dll");
    if (library == nullptr) {
        std::fprintf(stderr, "LoadLibraryA(\"Quarnel.dll\") failed with error %lu\n",
                     static_cast<unsigned long>(GetLastError()));
        return nullptr;
    }
    const FARPROC address = GetProcAddress(library, "Jpeg_EncodeStart");
    if (address == nullptr) {
        std::fprintf(stderr, "Quarnel.dll has no export Jpeg_EncodeStart\n");
        return nullptr;
    }
    // FARPROC and the export's real type differ; copying the address avoids a cast between
    // unrelated function pointer types.
    EncodeFunction encode = nullptr;
    static_assert(sizeof encode == sizeof address);
    std::memcpy(&encode, &address, sizeof encode);
    return encode;
#else
    return &Jpeg_EncodeStart;
#endif
}

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325u;
constexpr uint64_t kFnvPrime = 0x100000001b3u;

uint64_t Fnv1a64(const uint8_t* bytes, size_t count) {
    uint64_t hash = kFnvOffsetBasis;
    for (size_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * kFnvPrime;
    }
    return hash;
}

std::string Hex(uint64_t value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<size_t>(i)] = kDigits[value & 0xF];
    }
    return text;
}

// SplitMix64: a fixed, platform-independent sequence.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

private:
    uint64_t state_;
};

enum class Content { kSmooth, kNoise };

// How much of the generated raster the request hands over. The last row in memory needs no
// padding, so the shortest complete raster is (height - 1) strides plus one row of pixels.
enum class RasterLength { kFull, kShortest, kShortestLessOne, kLastRowMissing };

const char* RasterLengthName(RasterLength length) {
    switch (length) {
        case RasterLength::kFull:
            return "full";
        case RasterLength::kShortest:
            return "shortest";
        case RasterLength::kShortestLessOne:
            return "shortest-less-one";
        default:
            return "last-row-missing";
    }
}

uint64_t RowStride(uint32_t width, uint16_t bitsPerPixel) {
    return (uint64_t{width} * bitsPerPixel + 31) / 32 * 4;
}

// A raster of the full padded size. Smooth content is gradients with a little noise, the kind
// of picture a page holds; noise content has every byte random and drives long Huffman codes.
// Padding bytes are random too: the encoder must ignore them.
std::vector<uint8_t> MakeRaster(uint32_t width, uint32_t height, uint16_t bitsPerPixel,
                                Content content, uint64_t seed) {
    const uint64_t stride = RowStride(width, bitsPerPixel);
    std::vector<uint8_t> raster(static_cast<size_t>(stride * height));
    Random random(seed);
    for (size_t i = 0; i < raster.size(); ++i) {
        const uint64_t row = i / stride;
        const uint64_t column = i % stride;
        const auto noise = static_cast<uint8_t>(random.Next());
        if (content == Content::kNoise) {
            raster[i] = noise;
        } else {
            raster[i] = static_cast<uint8_t>(column * 5 + row * 3 + (noise & 15));
        }
    }
    return raster;
}

struct Request {
    std::string name;
    uint32_t width = 16;
    uint32_t height = 16;
    uint16_t bitsPerPixel = 24;
    uint8_t quality = 75;
    uint8_t sampling = QUARNEL_SAMPLING_H2V2;
    uint8_t pixelOrder = 0;
    uint8_t writeMode = QUARNEL_MODE_WRITE;
    Content content = Content::kSmooth;
    RasterLength rasterLength = RasterLength::kFull;
    // Output capacity of the writing pass: the counted length minus `outputShortBy`, or
    // `fixedCapacity` when that is set or the counting pass failed.
    uint32_t outputShortBy = 0;
    int64_t fixedCapacity = -1;
};

constexpr size_t kGuardBytes = 64;
constexpr uint32_t kCountingDstSizeSentinel = 0xDEADBEEFu;
constexpr uint32_t kCapacityAfterRejection = 1024;

uint8_t PatternByte(size_t index) { return static_cast<uint8_t>(index * 131 + 7); }

bool IsValidationCode(uint16_t status) {
    return status == QUARNEL_STATUS_BAD_DIMENSIONS || status == QUARNEL_STATUS_BAD_PARAMETER ||
           status == QUARNEL_STATUS_BAD_BITS_PER_PIXEL;
}

class ParityRun {
public:
    explicit ParityRun(EncodeFunction encode) : encode_(encode) {}

    void Run(const Request& request, uint64_t seed) {
        const uint64_t stride = RowStride(request.width, request.bitsPerPixel);
        // Requests the library rejects by their geometry get a small raster; it is never read.
        const bool sensibleGeometry = request.width >= 1 && request.width <= 65535 &&
                                      request.height >= 1 && request.height <= 65535 &&
                                      stride * request.height <= (uint64_t{1} << 26);
        std::vector<uint8_t> raster =
            sensibleGeometry ? MakeRaster(request.width, request.height, request.bitsPerPixel,
                                          request.content, seed)
                             : MakeRaster(4, 4, 32, request.content, seed);
        if (sensibleGeometry && request.rasterLength != RasterLength::kFull) {
            const uint64_t shortest =
                (request.height - 1) * stride + uint64_t{request.width} * request.bitsPerPixel / 8;
            const uint64_t lengths[] = {0, shortest, shortest - 1, (request.height - 1) * stride};
            raster.resize(static_cast<size_t>(lengths[static_cast<int>(request.rasterLength)]));
        }
        const std::vector<uint8_t> rasterCopy = raster;

        JpegEncodeParams params{};
        params.srcData = raster.data();
        params.srcSize = static_cast<uint32_t>(raster.size());
        params.width = request.width;
        params.height = request.height;
        params.bitsPerPixel = request.bitsPerPixel;
        params.quality = request.quality;
        params.sampling = request.sampling;
        params.pixelOrder = request.pixelOrder;

        // Counting pass: dstData and the incoming dstSize must not matter.
        params.dstData = nullptr;
        params.dstSize = kCountingDstSizeSentinel;
        const uint16_t countStatus = encode_(&params, QUARNEL_MODE_COUNT);
        const uint32_t countSize = params.dstSize;
        CheckStatus(request, "counting", countStatus, countSize, kCountingDstSizeSentinel);

        uint32_t capacity = kCapacityAfterRejection;
        if (request.fixedCapacity >= 0) {
            capacity = static_cast<uint32_t>(request.fixedCapacity);
        } else if (countStatus == QUARNEL_STATUS_OK) {
            capacity = countSize - request.outputShortBy;
        }
        std::vector<uint8_t> output(capacity + kGuardBytes);
        for (size_t i = 0; i < output.size(); ++i) {
            output[i] = PatternByte(i);
        }
        params.dstData = output.data();
        params.dstSize = capacity;
        const uint16_t writeStatus = encode_(&params, request.writeMode);
        const uint32_t writeSize = params.dstSize;
        CheckStatus(request, "writing", writeStatus, writeSize, capacity);

        for (size_t i = capacity; i < output.size(); ++i) {
            if (output[i] != PatternByte(i)) {
                Fail(request, "wrote at or past dstSize, at offset " + std::to_string(i));
                break;
            }
        }
        if (raster != rasterCopy) {
            Fail(request, "changed the raster");
        }
        if (countStatus == QUARNEL_STATUS_OK && writeStatus == QUARNEL_STATUS_OK &&
            countSize != writeSize) {
            Fail(request, "counted " + std::to_string(countSize) + " bytes but wrote " +
                              std::to_string(writeSize));
        }
        if (IsValidationCode(writeStatus)) {
            for (size_t i = 0; i < capacity; ++i) {
                if (output[i] != PatternByte(i)) {
                    Fail(request, "a rejected request wrote into the output buffer");
                    break;
                }
            }
        }

        const size_t hashed = writeStatus == QUARNEL_STATUS_OK ? writeSize : capacity;
        const std::string line = request.name + " count=0x" + Hex(countStatus, 4) + "/" +
                                 std::to_string(countSize) + " write=0x" + Hex(writeStatus, 4) +
                                 "/" + std::to_string(writeSize) +
                                 " fnv1a64=" + Hex(Fnv1a64(output.data(), hashed), 16) + "\n";
        std::fputs(line.c_str(), stdout);
    }

    bool Ok() const { return failures_ == 0; }

private:
    void CheckStatus(const Request& request, const char* pass, uint16_t status,
                     uint32_t sizeAfter, uint32_t sizeBefore) {
        const std::string what = std::string(pass) + " pass";
        if (status == QUARNEL_STATUS_OK) {
            if (sizeAfter == 0) {
                Fail(request, what + " succeeded with dstSize 0");
            }
        } else if ((status & QUARNEL_STATUS_BASE) == 0) {
            Fail(request, what + " returned 0x" + Hex(status, 4) + " without 0x2000");
        } else if (IsValidationCode(status) ? sizeAfter != sizeBefore : sizeAfter != 0) {
            Fail(request, what + " failed with 0x" + Hex(status, 4) + " and left dstSize " +
                              std::to_string(sizeAfter));
        }
    }

    void Fail(const Request& request, const std::string& message) {
        std::fprintf(stderr, "%s: %s\n", request.name.c_str(), message.c_str());
        ++failures_;
    }

    EncodeFunction encode_;
    int failures_ = 0;
};

const char* SamplingName(uint8_t sampling) {
    switch (sampling) {
        case QUARNEL_SAMPLING_H2V2:
            return "420";
        case QUARNEL_SAMPLING_H2V1:
            return "422";
        default:
            return "444";
    }
}

std::string Describe(const Request& request) {
    return std::to_string(request.width) + "x" + std::to_string(request.height) + "/" +
           std::to_string(request.bitsPerPixel) + "bpp/order" +
           std::to_string(request.pixelOrder) + "/" + SamplingName(request.sampling) + "/q" +
           std::to_string(request.quality);
}

std::vector<Request> Requests() {
    std::vector<Request> requests;
    const auto add = [&requests](Request request, const std::string& prefix) {
        request.name = prefix + ":" + Describe(request);
        requests.push_back(request);
    };

    // Every pixel format, byte order and sampling mode over awkward sizes: 1x1, widths and
    // heights one more than multiples of 8 and 16, and whole MCUs.
    struct Size {
        uint32_t width;
        uint32_t height;
    };
    const Size sizes[] = {{1, 1}, {17, 9}, {33, 17}, {16, 16}, {64, 40}, {9, 31}};
    const uint8_t qualities[] = {75, 1, 50, 100, 23, 51, 90};
    size_t counter = 0;
    for (uint16_t bitsPerPixel : {8, 16, 24, 32}) {
        for (uint8_t pixelOrder : {0, 1}) {
            for (uint8_t sampling : {0, 1, 2}) {
                for (const Size& size : sizes) {
                    Request request;
                    request.width = size.width;
                    request.height = size.height;
                    request.bitsPerPixel = bitsPerPixel;
                    request.pixelOrder = pixelOrder;
                    request.sampling = sampling;
                    request.quality = qualities[counter++ % std::size(qualities)];
                    add(request, "format");
                }
            }
        }
    }
    // Any pixelOrder other than 1 means red first.
    for (uint8_t pixelOrder : {2, 255}) {
        for (uint16_t bitsPerPixel : {16, 24, 32}) {
            Request request;
            request.width = 21;
            request.height = 13;
            request.bitsPerPixel = bitsPerPixel;
            request.pixelOrder = pixelOrder;
            add(request, "order");
        }
    }
    // Quality scaling on both sides of 50 and at the ends.
    for (uint8_t quality : {1, 2, 5, 10, 23, 25, 49, 50, 51, 75, 90, 99, 100}) {
        for (uint16_t bitsPerPixel : {8, 24}) {
            Request request;
            request.width = 48;
            request.height = 32;
            request.bitsPerPixel = bitsPerPixel;
            request.quality = quality;
            add(request, "quality");
        }
    }
    // Random bytes: long codes, every AC category, runs of zeros only at low quality.
    for (uint8_t sampling : {0, 1, 2}) {
        for (uint8_t quality : {10, 85, 100}) {
            Request request;
            request.width = 257;
            request.height = 131;
            request.bitsPerPixel = 24;
            request.sampling = sampling;
            request.quality = quality;
            request.content = Content::kNoise;
            add(request, "noise");
        }
    }
    // Extreme shapes: the widest row and a one-pixel column.
    {
        Request wide;
        wide.width = 65535;
        wide.height = 2;
        wide.bitsPerPixel = 8;
        add(wide, "shape");
        Request tall;
        tall.width = 1;
        tall.height = 1000;
        tall.bitsPerPixel = 32;
        tall.sampling = QUARNEL_SAMPLING_H2V1;
        add(tall, "shape");
    }

    // Rasters of exactly the shortest complete length, one byte less, and a whole row less,
    // for colour and grey; a grey width of 8k + 1 makes the short row start exactly at the end.
    for (uint16_t bitsPerPixel : {8, 16, 24, 32}) {
        for (uint32_t width : {17u, 19u}) {
            for (RasterLength length : {RasterLength::kShortest, RasterLength::kShortestLessOne,
                                        RasterLength::kLastRowMissing}) {
                Request request;
                request.width = width;
                request.height = 9;
                request.bitsPerPixel = bitsPerPixel;
                request.rasterLength = length;
                add(request, std::string("raster-") + RasterLengthName(length));
            }
        }
    }
    // Output buffers that end inside each part of the stream.
    for (uint16_t bitsPerPixel : {8, 24}) {
        for (int64_t capacity : {0, 1, 2, 3, 10, 20, 100, 250, 300, 330, 400, 600, 640, 700}) {
            Request request;
            request.width = 33;
            request.height = 17;
            request.bitsPerPixel = bitsPerPixel;
            request.fixedCapacity = capacity;
            add(request, "small-output-" + std::to_string(capacity));
        }
        for (uint32_t shortBy : {1u, 2u, 3u, 10u}) {
            Request request;
            request.width = 33;
            request.height = 17;
            request.bitsPerPixel = bitsPerPixel;
            request.outputShortBy = shortBy;
            add(request, "counted-minus-" + std::to_string(shortBy));
        }
    }

    // Rejected requests, in the order the library validates them.
    struct Invalid {
        const char* name;
        uint32_t width;
        uint32_t height;
        uint16_t bitsPerPixel;
        uint8_t quality;
        uint8_t sampling;
        uint8_t writeMode;
    };
    const Invalid invalid[] = {
        {"width-0", 0, 8, 24, 75, 0, 1},
        {"height-0", 8, 0, 24, 75, 0, 1},
        {"width-65536", 65536, 1, 8, 75, 0, 1},
        {"height-65536", 1, 65536, 8, 75, 0, 1},
        {"width-0-everything-bad", 0, 8, 12, 0, 9, 7},
        {"quality-0", 8, 8, 24, 0, 0, 1},
        {"quality-101", 8, 8, 24, 101, 0, 1},
        {"sampling-3", 8, 8, 24, 75, 3, 1},
        {"sampling-3-grey", 8, 8, 8, 75, 3, 1},
        {"bits-12", 8, 8, 12, 75, 0, 1},
        {"bits-12-mode-7", 8, 8, 12, 75, 0, 7},
        {"bits-0", 8, 8, 0, 75, 0, 1},
        {"mode-2", 8, 8, 24, 75, 0, 2},
        {"mode-255", 8, 8, 24, 75, 0, 255},
    };
    for (const Invalid& entry : invalid) {
        Request request;
        request.width = entry.width;
        request.height = entry.height;
        request.bitsPerPixel = entry.bitsPerPixel;
        request.quality = entry.quality;
        request.sampling = entry.sampling;
        request.writeMode = entry.writeMode;
        request.name = std::string("invalid-") + entry.name;
        requests.push_back(request);
    }
    return requests;
}

}  // namespace

int main() {
    const EncodeFunction encode = LoadEncoder();
    if (encode == nullptr) {
        return 1;
    }
    ParityRun run(encode);
    uint64_t seed = 1;
    for (const Request& request : Requests()) {
        run.Run(request, seed++);
    }
    std::fflush(stdout);
    return run.Ok() ? 0 : 1;
}
