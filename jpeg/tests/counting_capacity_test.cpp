// A counting pass has the capacity of a 32-bit length: a stream that would be
// longer than 0xFFFFFFFF bytes fails instead of reporting a length it is not.
// These cases count whole streams, as Jpeg_EncodeStart does, with a capacity
// of only `room` bytes, so that the capacity is reached in every stage,
// through the stage functions of the active CPU level: the vector MCU loops
// count the scan in their own 64-bit words and must stop at the same byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "context/cpu_level.h"
#include "context/encode_status.h"
#include "context/request_codes.h"
#include "core/band_encoder.h"
#include "stream/byte_stream.h"
#include "test_images.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

struct CountingRun {
    uint16_t status;
    uint64_t length;
};

// Counts the stream of image, at quality 100, with a capacity of `room` bytes.
CountingRun CountWithRoom(const TestImage& image, uint8_t sampling, uint64_t room) {
    const JpegEncodeParams params = ParamsFor(image, 100, sampling);
    const BandImage settings = {params.width,    params.height,     params.bitsPerPixel, 100,
                                params.sampling, params.pixelOrder, kModeCount};
    CountingRun run;
    run.status = EncodeWholeStream(settings, ActiveCpuLevel(), image.raster.data(),
                                   params.srcSize, nullptr, room, &run.length);
    return run;
}

// Pseudo-random pixels: at quality 100 nearly every coefficient is coded, so
// the scan is long and full of stuffed 0xFF bytes.
std::array<uint8_t, 3> Noise(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
}

// Where the header segments end: the same for every grey or every colour stream.
struct SegmentEnds {
    uint32_t dht, dqt, sof0, sos;
};
constexpr uint32_t kApp0End = 20;
constexpr SegmentEnds kGreyEnds = {232, 301, 314, 324};
constexpr SegmentEnds kColourEnds = {440, 574, 593, 607};

// Mid-grey everywhere: every block codes as DC size 0 and EOB, 6 bits luma and
// 4 bits chroma, so a grey image of 64 blocks (48 bytes) or an H1V1 image of
// 32 MCUs (56 bytes) has a scan that ends on a byte boundary. Nothing but EOI
// follows its scan data: no pad byte can reveal a count that passed the
// capacity without failing.
std::array<uint8_t, 3> MidGrey(uint32_t, uint32_t) {
    return {128, 128, 128};
}

// The stage in which a counting pass with `room` bytes left runs out, as the
// status it returns: the same stages as a writing pass with a buffer of that
// many bytes, except that the scan data (coded by the block coders, which
// report a full writing buffer without 0x05) fails here like the stream's own
// operations, with 0x05: 0x2085.
uint16_t ExpectedStatus(uint32_t room, uint32_t length, const SegmentEnds& ends) {
    if (room < 2) {
        return 0x2005;  // SOI
    }
    if (room < kApp0End) {
        return 0x2095;
    }
    if (room < ends.dht) {
        return 0x2045;
    }
    if (room < ends.dqt) {
        return 0x2055;
    }
    if (room < ends.sof0) {
        return 0x2075;
    }
    if (room < length - 2) {
        return 0x2085;  // SOS header, scan data, final pad byte
    }
    return 0x2005;  // EOI
}

// Regression: the count saturated at 0xFFFFFFFF and the pass returned success.
TEST(CountingCapacity, EveryStageStopsAtA32BitLength) {
    struct Case {
        const char* name;
        uint16_t bitsPerPixel;
        uint8_t sampling;
        uint32_t width, height;
        PixelColour colour;
        SegmentEnds ends;
        uint32_t scanBytes;  // 0: not known in advance
    };
    const Case cases[] = {
        {"grey noise", 8, 0, 48, 32, Noise, kGreyEnds, 0},
        {"colour 4:2:0 noise", 24, 0, 48, 32, Noise, kColourEnds, 0},
        {"colour 4:4:4 noise", 24, 2, 48, 32, Noise, kColourEnds, 0},
        {"grey scan ending on a byte boundary", 8, 0, 64, 64, MidGrey, kGreyEnds, 48},
        {"colour 4:4:4 scan ending on a byte boundary", 24, 2, 64, 32, MidGrey, kColourEnds, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestImage image = MakeImage(c.width, c.height, c.bitsPerPixel, 0, c.colour);
        const CountingRun whole = CountWithRoom(image, c.sampling, kCountingCapacity);
        ASSERT_EQ(whole.status, kStatusBase);
        const uint32_t length = static_cast<uint32_t>(whole.length);
        const uint32_t sosEnd = c.ends.sos;
        if (c.scanBytes != 0) {
            ASSERT_EQ(length, sosEnd + c.scanBytes + 2);
        } else {
            ASSERT_GT(length, sosEnd + 2000);
        }

        // Every room through the headers and near the end, a sample in between.
        for (uint32_t room = 0; room <= length + 2;
             room += (room < sosEnd + 64 || room + 64 > length) ? 1 : 7) {
            const CountingRun run = CountWithRoom(image, c.sampling, room);
            if (room >= length) {
                ASSERT_EQ(run.status, kStatusBase) << "room " << room;
                ASSERT_EQ(run.length, length) << "room " << room;
            } else {
                ASSERT_EQ(run.status, ExpectedStatus(room, length, c.ends)) << "room " << room;
                ASSERT_EQ(run.length, 0u) << "room " << room;
            }
        }
    }
}

}  // namespace
