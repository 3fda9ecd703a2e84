// Restart markers (Quarnel_StartEncoderWithRestarts): DRI with the interval, a marker RST0 ..
// RST7 in turn after every interval but the last, each on a byte boundary, and the same
// pixels as the stream without markers when libjpeg-turbo decodes them; the same bytes
// whatever the bands and rooms, and from segments that are whole intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "jpeg_decoder.h"
#include "quarnel.h"
#include "test_images.h"

namespace {

// Encodes the image's bottom-up raster in bands of `bandRows` into rooms of `room` bytes,
// with the restart interval; returns the stream (or the length counted, in `counted`).
std::vector<uint8_t> Encode(const TestImage& image, uint8_t sampling, uint16_t restart,
                            uint32_t bandRows, size_t room, uint64_t* counted = nullptr) {
    // One encoder per call, on the heap, so that no run can lean on what an earlier one left
    // behind.
    auto encoder = std::make_unique<QuarnelEncoder>();
    const QuarnelImage settings =
        ImageFor(image, 80, sampling, counted != nullptr ? QUARNEL_MODE_COUNT : QUARNEL_MODE_WRITE);
    EXPECT_EQ(Quarnel_StartEncoderWithRestarts(encoder.get(), &settings, restart), 0);
    // The bound is taken before a byte is encoded, so the loop can hand out output piece by piece
    // without the vector ever moving.
    std::vector<uint8_t> stream(static_cast<size_t>(Quarnel_MaxStreamSize(&settings)));
    // The raster is bottom-up, so the image's top row is the last one in memory. The encoder gets
    // that address with a negative stride and walks down the image.
    const uint8_t* top = image.raster.data() + size_t{image.height - 1} * image.rowStride;
    QuarnelBand band = {};
    band.stride = -static_cast<ptrdiff_t>(image.rowStride);
    uint32_t given = 0;
    // The band carries state from call to call: the encoder lowers rowCount as it takes rows and
    // raises produced as it writes. Each pass refills only what ran out, then calls again.
    for (;;) {
        // New rows are given only once the last band is used up. After a stop for output rowCount
        // may be above zero, and replacing the band then would skip rows.
        if (band.rowCount == 0 && given < image.height) {
            band.rows = top - static_cast<ptrdiff_t>(given) * static_cast<ptrdiff_t>(image.rowStride);
            band.rowCount = std::min(bandRows, image.height - given);
            given += band.rowCount;
        }
        // When only counting, output stays null and outputSize zero for the whole run, so `room`
        // has no effect.
        if (counted == nullptr) {
            band.output = stream.data() + band.produced;
            // The cap keeps the window inside the buffer, which lets a caller pass 1 << 30 to mean
            // all the room there is.
            band.outputSize = std::min(room, stream.size() - static_cast<size_t>(band.produced));
        }
        const uint16_t status = Quarnel_EncodeRows(encoder.get(), &band);
        if (status == QUARNEL_STATUS_OK) {
            break;
        }
        if (status != QUARNEL_STATUS_NEED_ROWS && status != QUARNEL_STATUS_NEED_OUTPUT) {
            ADD_FAILURE() << "status " << status;
            return {};
        }
    }
    if (counted != nullptr) {
        *counted = band.produced;
        return {};
    }
    stream.resize(static_cast<size_t>(band.produced));
    return stream;
}

// The scan data's markers, in order, and the DRI interval (0 without DRI).
struct Markers {
    uint16_t interval = 0;
    std::vector<uint8_t> restarts;  // n of each RSTn
};

// Walks the header segments by their lengths to find DRI, then searches the scan byte by byte. It
// starts at 2 to step over the two-byte SOI, which has no length field.
Markers ReadMarkers(const std::vector<uint8_t>& stream) {
    Markers markers;
    size_t at = 2;
    while (at + 4 <= stream.size() && stream[at] == 0xFF && stream[at + 1] != 0xDA) {
        // The length is big-endian and counts its own two bytes but not the marker's, hence the
        // step of 2 + length below.
        const size_t length = size_t{stream[at + 2]} << 8 | stream[at + 3];
        if (stream[at + 1] == 0xDD) {
            // DRI is FF DD 00 04 and then the interval, high byte first: 00 0E reads as 14.
            markers.interval = static_cast<uint16_t>(stream[at + 4] << 8 | stream[at + 5]);
        }
        at += 2 + length;
    }
    // A 0xFF in entropy-coded data is followed by a stuffed 0x00, so FF D0 to FF D7 here can only
    // be a restart marker. EOI, FF D9, falls outside the range.
    for (; at + 1 < stream.size(); ++at) {
        if (stream[at] == 0xFF && stream[at + 1] >= 0xD0 && stream[at + 1] <= 0xD7) {
            markers.restarts.push_back(static_cast<uint8_t>(stream[at + 1] - 0xD0));
        }
    }
    return markers;
}

TEST(RestartMarkers, DecodeToTheSamePixelsAndStandWhereTheIntervalsEnd) {
    struct Format {
        uint16_t bitsPerPixel;
        uint8_t sampling;
        uint32_t mcuWidth, mcuHeight;
    };
    // The MCU sizes are typed here rather than asked of the library, so the expected marker counts
    // do not depend on it. At 75 x 61 the formats have 80, 20, 40 and 80 MCUs.
    const Format formats[] = {{8, 0, 8, 8}, {24, 0, 16, 16}, {24, 1, 16, 8}, {32, 2, 8, 8}};
    for (const Format& format : formats) {
        const TestImage image = MakeImage(75, 61, format.bitsPerPixel, 0, SmoothColour);
        const uint32_t perRow = (image.width + format.mcuWidth - 1) / format.mcuWidth;
        const uint32_t mcus = perRow * ((image.height + format.mcuHeight - 1) / format.mcuHeight);
        // Interval 0 means no restarts. This stream is the reference for the pixels of every
        // interval below.
        const std::vector<uint8_t> plain = Encode(image, format.sampling, 0, image.height, 1 << 30);
        const DecodedImage reference = DecodeJpeg(plain, image.IsGrey());
        ASSERT_TRUE(reference.ok) << reference.error;
        EXPECT_EQ(ReadMarkers(plain).interval, 0u);
        EXPECT_TRUE(ReadMarkers(plain).restarts.empty());
        // The cases cover a marker after each MCU, intervals that end at and inside MCU rows, a
        // single marker before the last MCU, and two intervals too long to need a marker.
        for (const uint32_t restart : {1u, 3u, perRow, 2 * perRow + 1, mcus - 1, mcus, 65535u}) {
            SCOPED_TRACE(std::to_string(format.bitsPerPixel) + " bits, sampling " +
                         std::to_string(format.sampling) + ", interval " + std::to_string(restart));
            const std::vector<uint8_t> stream =
                Encode(image, format.sampling, static_cast<uint16_t>(restart), image.height, 1 << 30);
            const Markers markers = ReadMarkers(stream);
            EXPECT_EQ(markers.interval, restart);
            // The - 1 leaves out a marker after the final interval. With 20 MCUs, interval 5 gives
            // 19 / 5 = 3 markers, not 4, and interval 20 gives none.
            const size_t expectedCount = (mcus - 1) / restart;
            // This one must stop the test, as the loop below indexes restarts up to expectedCount.
            ASSERT_EQ(markers.restarts.size(), expectedCount);
            for (size_t k = 0; k < expectedCount; ++k) {
                // The number wraps after RST7: with interval 1 and 80 MCUs there are 79 markers,
                // and the last is RST6 (78 % 8).
                EXPECT_EQ(markers.restarts[k], k % 8) << "marker " << k;
            }
            const DecodedImage decoded = DecodeJpeg(stream, image.IsGrey());
            ASSERT_TRUE(decoded.ok) << decoded.error;
            // A restart resets only the DC prediction and the bit alignment, not the coefficients,
            // so the pixels must be equal and not merely close.
            EXPECT_TRUE(decoded.pixels == reference.pixels);
            // Every band height and room gives the same bytes; counting gives their length.
            EXPECT_EQ(Encode(image, format.sampling, static_cast<uint16_t>(restart), 1, 64), stream);
            EXPECT_EQ(Encode(image, format.sampling, static_cast<uint16_t>(restart), 5, 7000), stream);
            uint64_t counted = 0;
            // The returned vector is empty in this mode; the result is in `counted`.
            Encode(image, format.sampling, static_cast<uint16_t>(restart), 3, 0, &counted);
            EXPECT_EQ(counted, stream.size());
            const QuarnelImage settings = ImageFor(image, 80, format.sampling, QUARNEL_MODE_WRITE);
            // The settings hold no restart interval, so the same bound has to cover even a marker
            // after every MCU.
            EXPECT_LE(stream.size(), Quarnel_MaxStreamSize(&settings));
        }
    }
}

// Segments that are whole intervals join into the stream of one encoder; others are refused.
TEST(RestartMarkers, SegmentsOfWholeIntervals) {
    const TestImage image = MakeImage(100, 130, 24, 1, SmoothColour);  // 4:2:0: 7 x 9 MCUs
    const uint16_t restart = 14;                                        // two MCU rows
    const std::vector<uint8_t> whole = Encode(image, 0, restart, image.height, 1 << 30);
    const QuarnelImage settings = ImageFor(image, 80, 0, QUARNEL_MODE_WRITE);
    auto encoder = std::make_unique<QuarnelEncoder>();
    // MCU row 1 starts at MCU 7, in the middle of the first interval of 14.
    EXPECT_EQ(Quarnel_StartSegment(encoder.get(), &settings, 1, 2, restart),
              QUARNEL_STATUS_SEGMENT_RANGE);  // starts inside an interval
    EXPECT_EQ(Quarnel_StartSegment(encoder.get(), &settings, 2, 1, restart),
              QUARNEL_STATUS_SEGMENT_RANGE);  // ends inside one
    // Row 8 starts at MCU 56 = 4 * 14. Its 7 MCUs are only half an interval, which is allowed
    // because nothing follows them.
    EXPECT_EQ(Quarnel_StartSegment(encoder.get(), &settings, 8, 1, restart), 0);  // the image ends it

    // All starts are even, so each falls on an interval's edge; the runs are 2, 4, 2 and 1 MCU
    // rows long.
    const uint32_t starts[] = {0, 2, 6, 8};
    std::vector<QuarnelSegment> segments(4);
    std::vector<std::vector<uint8_t>> bytes(4);
    const uint8_t* top = image.raster.data() + size_t{image.height - 1} * image.rowStride;
    for (size_t k = 0; k < 4; ++k) {
        const uint32_t first = starts[k];
        const uint32_t end = k + 1 < 4 ? starts[k + 1] : 9;
        ASSERT_EQ(Quarnel_StartSegment(encoder.get(), &settings, first, end - first, restart), 0);
        // A segment after the first is also given the MCU row before its own: the one starting at
        // MCU row 2 gets pixel rows from 16, not 32.
        const uint32_t firstRow = first == 0 ? 0 : (first - 1) * 16;
        // The last MCU row is partial: 9 * 16 = 144 is cut to the image's 130 rows.
        const uint32_t endRow = std::min(image.height, end * 16);
        bytes[k].resize(static_cast<size_t>(Quarnel_MaxStreamSize(&settings)));
        QuarnelBand band = {};
        band.rows = top - static_cast<ptrdiff_t>(firstRow) * static_cast<ptrdiff_t>(image.rowStride);
        band.stride = -static_cast<ptrdiff_t>(image.rowStride);
        band.rowCount = endRow - firstRow;
        band.output = bytes[k].data();
        band.outputSize = bytes[k].size();
        // All rows and ample output go in at once, so a request for more of either would be a
        // failure here.
        ASSERT_EQ(Quarnel_EncodeRows(encoder.get(), &band), 0);
        ASSERT_EQ(Quarnel_EndSegment(encoder.get(), &segments[k]), 0);
        EXPECT_EQ(segments[k].restartInterval, restart);
        // A marker stands on a byte boundary, so no bits are left over before it. The last segment
        // has no marker after it and may end inside a byte.
        if (k + 1 < 4) {
            EXPECT_EQ(segments[k].tailCount, 0) << "segment " << k << " ends with its marker";
        }
        // The record only points at the bytes, so `bytes` must stay alive and unresized until the
        // join.
        segments[k].data = bytes[k].data();
        segments[k].size = band.produced;
    }
    // The spare 64 bytes let a stream that is slightly too long show up as a mismatch instead of
    // as a lack of output.
    std::vector<uint8_t> joined(whole.size() + 64);
    uint64_t produced = 0;
    ASSERT_EQ(Quarnel_JoinSegments(&settings, segments.data(), 4, joined.data(), joined.size(),
                                   &produced),
              0);
    joined.resize(static_cast<size_t>(produced));
    EXPECT_EQ(joined, whole);
    // One segment now claims an interval of 7 while the others say 14; the join must refuse the
    // mixture although the order is still right.
    segments[2].restartInterval = 7;
    EXPECT_EQ(Quarnel_JoinSegments(&settings, segments.data(), 4, joined.data(), joined.size(),
                                   &produced),
              QUARNEL_STATUS_SEGMENT_ORDER);
}

}  // namespace
