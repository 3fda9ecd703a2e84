// Whole encodes at every vector CPU level up to the active one against the portable level,
// which defines the output: the same status, dstSize and buffer contents
// (bytes written before a failure and bytes left untouched) for every format,
// pixel order, sampling mode and awkward size, at random qualities, with
// output buffers too small at every stage and rasters that end too soon.
// Rasters and output buffers lie flush against guard pages, so a vector load
// or store past either end faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "api/jpeg_encode_start.h"
#include "context/cpu_level.h"
#include "guarded_buffer.h"
#include "quarnel.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

constexpr uint8_t kUntouched = 0xC3;

struct Outcome {
    uint16_t status = 0;
    uint32_t dstSize = 0;
    std::vector<uint8_t> buffer;  // the whole output buffer after the call
};

Outcome Encode(JpegEncodeParams params, const std::vector<uint8_t>& raster, uint32_t srcSize,
               uint8_t mode, uint32_t capacity, CpuLevel level) {
    GuardedBuffer source(srcSize, GuardedBuffer::Flush::AgainstEnd);
    std::memcpy(source.data(), raster.data(), srcSize);
    GuardedBuffer output(capacity, GuardedBuffer::Flush::AgainstEnd);
    std::memset(output.data(), kUntouched, capacity);
    params.srcData = source.data();
    params.srcSize = srcSize;
    params.dstData = mode == QUARNEL_MODE_WRITE ? output.data() : nullptr;
    params.dstSize = capacity;
    Outcome outcome;
    outcome.status = EncodeStartAtLevel(&params, mode, level);
    outcome.dstSize = params.dstSize;
    outcome.buffer.assign(output.data(), output.data() + capacity);
    return outcome;
}

// Runs one request at the portable level and at every vector level up to the
// active one; returns the portable outcome.
Outcome ExpectSameAtEveryLevel(const JpegEncodeParams& params, const std::vector<uint8_t>& raster,
                               uint32_t srcSize, uint8_t mode, uint32_t capacity,
                               const std::string& what) {
    const Outcome reference =
        Encode(params, raster, srcSize, mode, capacity, CpuLevel::kPortable);
    for (const CpuLevel level : {CpuLevel::kSse4, CpuLevel::kAvx2, CpuLevel::kAvx512}) {
        if (level > ActiveCpuLevel()) {
            break;
        }
        const std::string at = what + ", level " + CpuLevelName(level);
        const Outcome fast = Encode(params, raster, srcSize, mode, capacity, level);
        EXPECT_EQ(fast.status, reference.status) << at;
        EXPECT_EQ(fast.dstSize, reference.dstSize) << at;
        if (fast.buffer != reference.buffer) {
            size_t first = 0;
            while (fast.buffer[first] == reference.buffer[first]) ++first;
            ADD_FAILURE() << at << ": output differs first at byte " << first << " of " << capacity;
        }
    }
    return reference;
}

// A picture with flat areas, gradients, noise and saturated colours, so that
// blocks range from EOB alone to every coefficient coded, with 0xFF bytes,
// long zero runs and the limited Cb/Cr of pure blue and red.
std::vector<uint8_t> MakeRaster(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                                uint32_t stride, std::mt19937& random) {
    std::vector<uint8_t> raster(size_t{stride} * height);
    for (uint8_t& byte : raster) byte = static_cast<uint8_t>(random());
    const uint32_t pattern = random() % 4;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* pixel = raster.data() + size_t{y} * stride + size_t{x} * bytesPerPixel;
            const uint32_t region = ((x / 11) + (y / 7) + pattern) % 5;
            for (uint32_t c = 0; c < bytesPerPixel; ++c) {
                switch (region) {
                    case 0: pixel[c] = static_cast<uint8_t>(random()); break;  // noise
                    case 1: pixel[c] = static_cast<uint8_t>(x * 9 + y * 5 + c * 40); break;
                    case 2: pixel[c] = c == pattern % 3 ? 0xFF : 0x00; break;  // saturated
                    case 3: pixel[c] = 0x80; break;                          // flat
                    default: pixel[c] = static_cast<uint8_t>((x ^ y) & 1 ? 0xFF : 0x00); break;
                }
            }
        }
    }
    return raster;
}

struct Format {
    uint16_t bitsPerPixel;
    uint8_t pixelOrder;
};
const Format kFormats[] = {{8, 0}, {16, 0}, {16, 1}, {24, 0}, {24, 1}, {32, 0}, {32, 1}};

struct Size {
    uint32_t width, height;
};
// Partial MCUs at both edges, single rows and columns, whole MCUs only.
const Size kSizes[] = {{1, 1}, {7, 5}, {17, 9}, {16, 16}, {33, 17}, {47, 31}, {64, 48}, {130, 67}};

std::string Describe(const Format& f, const Size& s, uint8_t sampling, uint8_t quality) {
    return std::to_string(f.bitsPerPixel) + " bits order " + std::to_string(f.pixelOrder) + ", " +
           std::to_string(s.width) + "x" + std::to_string(s.height) + ", sampling " +
           std::to_string(sampling) + ", quality " + std::to_string(quality);
}

TEST(VectorParity, EveryFormatSamplingAndSizeWithTightBuffersAndShortRasters) {
    if (ActiveCpuLevel() == CpuLevel::kPortable) {
        GTEST_SKIP() << "no vector level active";
    }
    std::mt19937 random(2024);
    for (const Format& format : kFormats) {
        for (const Size& size : kSizes) {
            for (uint8_t sampling = 0; sampling < 3; ++sampling) {
                const uint8_t quality = static_cast<uint8_t>(
                    sampling == 0 && size.width == 1 ? 100 : 1 + random() % 100);
                const std::string what = Describe(format, size, sampling, quality);
                const uint32_t bytesPerPixel = format.bitsPerPixel / 8u;
                const uint32_t stride = ((size.width * format.bitsPerPixel + 31) / 32) * 4;
                const std::vector<uint8_t> raster =
                    MakeRaster(size.width, size.height, bytesPerPixel, stride, random);
                const uint32_t minimal = (size.height - 1) * stride + size.width * bytesPerPixel;

                JpegEncodeParams params = {};
                params.width = size.width;
                params.height = size.height;
                params.bitsPerPixel = format.bitsPerPixel;
                params.pixelOrder = format.pixelOrder;
                params.quality = quality;
                params.sampling = sampling;

                const Outcome counted = ExpectSameAtEveryLevel(
                    params, raster, minimal, QUARNEL_MODE_COUNT, 0, what + ", counting");
                ASSERT_EQ(counted.status, 0) << what;
                const uint32_t length = counted.dstSize;
                // Exact room, then too little: at EOI, in the scan, in the headers.
                std::vector<uint32_t> capacities = {length, length - 1, length - 2, 0, 3};
                for (int i = 0; i < 6; ++i) capacities.push_back(random() % length);
                for (uint32_t capacity : capacities) {
                    ExpectSameAtEveryLevel(params, raster, minimal, QUARNEL_MODE_WRITE, capacity,
                                           what + ", writing into " + std::to_string(capacity));
                }
                // Rasters one byte short, a line short, and far too short.
                for (uint32_t shortfall : {1u, stride, minimal / 2}) {
                    if (shortfall >= minimal) continue;
                    for (uint8_t mode : {QUARNEL_MODE_COUNT, QUARNEL_MODE_WRITE}) {
                        ExpectSameAtEveryLevel(params, raster, minimal - shortfall, mode, length,
                                               what + ", raster short by " +
                                                   std::to_string(shortfall) + ", mode " +
                                                   std::to_string(mode));
                    }
                }
            }
        }
    }
}

// Streams long enough that the vector coder hands over to the block coder
// well before the end of a small buffer: every capacity over the last few
// kilobytes, so the failing block lands on each side of the hand-over.
TEST(VectorParity, FillingUpLongScansAtEveryCapacity) {
    if (ActiveCpuLevel() == CpuLevel::kPortable) {
        GTEST_SKIP() << "no vector level active";
    }
    std::mt19937 random(99);
    for (const Format format : {Format{24, 1}, Format{8, 0}}) {
        const Size size{144, 96};
        const uint32_t bytesPerPixel = format.bitsPerPixel / 8u;
        const uint32_t stride = ((size.width * format.bitsPerPixel + 31) / 32) * 4;
        const std::vector<uint8_t> raster =
            MakeRaster(size.width, size.height, bytesPerPixel, stride, random);
        JpegEncodeParams params = {};
        params.width = size.width;
        params.height = size.height;
        params.bitsPerPixel = format.bitsPerPixel;
        params.pixelOrder = format.pixelOrder;
        params.quality = 97;
        params.sampling = QUARNEL_SAMPLING_H1V1;
        const uint32_t srcSize = uint32_t(raster.size());
        const Outcome counted = ExpectSameAtEveryLevel(params, raster, srcSize, QUARNEL_MODE_COUNT,
                                                       0, "counting");
        ASSERT_EQ(counted.status, 0);
        const uint32_t length = counted.dstSize;
        ASSERT_GT(length, 12000u) << "the stream must outgrow the hand-over margin";
        for (uint32_t capacity = length - 6000; capacity <= length; capacity += 7) {
            ExpectSameAtEveryLevel(params, raster, srcSize, QUARNEL_MODE_WRITE, capacity,
                                   std::to_string(format.bitsPerPixel) + " bits, capacity " +
                                       std::to_string(capacity));
        }
    }
}

// Rasters that end inside the first MCU row, so that the fetch fails at the
// row's last MCU, at an even and at an odd MCU index: a loop that transforms
// two MCUs' blocks together (grey, 4:4:4) must still code every block before
// the failing MCU. Noisy pictures at a high quality make each MCU's code
// longer than a byte, so a block left out shows in the partial output.
TEST(VectorParity, RasterEndingInsideEitherMcuOfAPair) {
    if (ActiveCpuLevel() == CpuLevel::kPortable) {
        GTEST_SKIP() << "no vector level active";
    }
    std::mt19937 random(5);
    for (const Format format : {Format{8, 0}, Format{24, 1}, Format{32, 0}}) {
        for (const uint32_t width : {40u, 48u, 41u, 47u}) {  // last MCU of the row: 4, 5, 5, 5
            const Size size{width, 24};
            const uint32_t stride = ((size.width * format.bitsPerPixel + 31) / 32) * 4;
            std::vector<uint8_t> raster(size_t{stride} * size.height);
            for (uint8_t& byte : raster) byte = static_cast<uint8_t>(random());
            const uint32_t minimal =
                (size.height - 1) * stride + size.width * (format.bitsPerPixel / 8u);
            JpegEncodeParams params = {};
            params.width = size.width;
            params.height = size.height;
            params.bitsPerPixel = format.bitsPerPixel;
            params.pixelOrder = format.pixelOrder;
            params.quality = 90;
            params.sampling = QUARNEL_SAMPLING_H1V1;
            for (uint8_t mode : {QUARNEL_MODE_COUNT, QUARNEL_MODE_WRITE}) {
                const Outcome outcome = ExpectSameAtEveryLevel(
                    params, raster, minimal - 1, mode, 1u << 16,
                    Describe(format, size, params.sampling, params.quality) + ", mode " +
                        std::to_string(mode));
                EXPECT_NE(outcome.status, 0) << "the raster is one byte short";
            }
        }
    }
}

}  // namespace
