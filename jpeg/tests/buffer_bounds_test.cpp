// The library reads only srcData..srcData+srcSize and writes only
// dstData..dstData+dstSize: both buffers sit flush against inaccessible pages,
// so one byte out of bounds ends the test with a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "quarnel.h"
#include "test_images.h"

namespace {

struct Case {
    uint16_t bitsPerPixel;
    uint8_t pixelOrder;
    uint32_t width;
    uint32_t height;
    uint8_t sampling;
};

const Case kCases[] = {
    {8, 0, 17, 9, 0},  {8, 0, 1, 1, 0},   {8, 0, 33, 10, 2},  {16, 1, 17, 9, 0},
    {16, 0, 31, 5, 1}, {24, 0, 17, 9, 0}, {24, 1, 3, 19, 1},  {24, 0, 9, 9, 2},
    {32, 1, 17, 9, 0}, {32, 0, 1, 1, 2},  {32, 0, 15, 33, 1},
};

std::string Describe(const Case& c) {
    return std::to_string(c.bitsPerPixel) + " bits, " + std::to_string(c.width) + "x" +
           std::to_string(c.height) + ", sampling " + std::to_string(c.sampling);
}

TEST(BufferBounds, SourceFlushAgainstGuardPages) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(Describe(c));
        const TestImage image =
            MakeImage(c.width, c.height, c.bitsPerPixel, c.pixelOrder, SmoothColour);
        const std::vector<uint8_t> reference =
            CountThenWrite(ParamsFor(image, 75, c.sampling)).stream;
        ASSERT_FALSE(reference.empty());

        // The minimal raster ends at a page end; it starts wherever that puts
        // it, unaligned for most sizes. Shifting the data by up to 3 bytes
        // makes the start unaligned for the others too.
        for (uint32_t shift = 0; shift < 4; ++shift) {
            const uint32_t size = image.MinimalSize();
            for (GuardedBuffer::Flush flush :
                 {GuardedBuffer::Flush::AgainstEnd, GuardedBuffer::Flush::AgainstStart}) {
                GuardedBuffer source(size + shift, flush);
                uint8_t* start =
                    source.data() + (flush == GuardedBuffer::Flush::AgainstEnd ? shift : 0);
                std::memcpy(start, image.raster.data(), size);
                JpegEncodeParams params = ParamsFor(image, 75, c.sampling);
                params.srcData = start;
                params.srcSize = size;
                EXPECT_EQ(CountThenWrite(params).stream, reference);
                // One byte short must fail cleanly, not read the missing byte,
                // and leave no length. The grey fetch fails without 0x05 when
                // the short line starts at the raster's end: in an MCU whose
                // first column is the last one (widths 8n + 1).
                params.srcSize = size - 1;
                params.dstData = nullptr;
                params.dstSize = 0xDEADBEEF;
                EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT),
                          image.IsGrey() && c.width % 8 == 1 ? QUARNEL_STATUS_SCAN_FAILED
                                                             : QUARNEL_STATUS_SCAN_BUFFER_END);
                EXPECT_EQ(params.dstSize, 0u);
            }
        }
    }
}

TEST(BufferBounds, OutputFlushAgainstGuardPages) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(Describe(c));
        const TestImage image =
            MakeImage(c.width, c.height, c.bitsPerPixel, c.pixelOrder, SmoothColour);
        const std::vector<uint8_t> reference =
            CountThenWrite(ParamsFor(image, 75, c.sampling)).stream;
        const uint32_t length = static_cast<uint32_t>(reference.size());
        const StreamLayout layout = ReadStreamLayout(reference);
        ASSERT_EQ(layout.error, "");
        const size_t headerLength = layout.segmentEnds.back().first;

        // Exactly the length, and every shorter capacity in the last bytes,
        // in the scan and in the headers.
        std::vector<uint32_t> capacities = {length,     length - 1, length - 2, length - 3,
                                            length - 4, length - 5, length / 2, 610,
                                            300,        19,         1,          0};
        for (uint32_t capacity : capacities) {
            if (capacity > length) {
                continue;
            }
            GuardedBuffer out(capacity, GuardedBuffer::Flush::AgainstEnd);
            JpegEncodeParams params = ParamsFor(image, 75, c.sampling);
            params.dstData = out.data();
            params.dstSize = capacity;
            const uint16_t status = Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE);
            if (capacity == length) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(params.dstSize, length);
                EXPECT_EQ(std::memcmp(out.data(), reference.data(), length), 0);
            } else {
                // The part where the output ends decides the code; a failed
                // pass leaves no length, and the headers as far as they fit.
                EXPECT_EQ(status, layout.StatusForCapacity(capacity)) << capacity;
                EXPECT_EQ(params.dstSize, 0u) << capacity;
                const size_t headerBytes = std::min<size_t>(capacity, headerLength);
                EXPECT_EQ(std::memcmp(out.data(), reference.data(), headerBytes), 0) << capacity;
            }
        }
    }
}

}  // namespace
