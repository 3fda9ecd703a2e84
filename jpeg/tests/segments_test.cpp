// Segments against Jpeg_EncodeStart: an image cut into any number of runs of
// MCU rows, each encoded by an encoder of its own (in any order, from rows of
// any stride and band height, into output room of any size) and joined, must
// give exactly Jpeg_EncodeStart's stream; threads encoding the segments at
// once give it too. And the refusals of the three calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quarnel.h"
#include "test_images.h"

namespace {

// The image's rows top-down, `pitch` bytes apart (negative: the top row last in memory).
struct Rows {
    std::vector<uint8_t> bytes;
    // Points into `bytes`. Moving a Rows keeps it valid, since a moved vector keeps its buffer; a
    // copy would still point at the original's.
    const uint8_t* top = nullptr;
    ptrdiff_t stride = 0;
};

// Copies the bottom-up raster into the layout that `pitch` asks for. The pitch's magnitude must be
// at least the bytes of a row, or rows would overlap and the last one would run past the buffer.
Rows StoreRows(const TestImage& image, ptrdiff_t pitch) {
    Rows rows;
    const size_t magnitude = static_cast<size_t>(pitch < 0 ? -pitch : pitch);
    const uint32_t rowBytes = image.width * image.BytesPerPixel();
    // The gaps between rows hold 0x5A, so they are not simply zero when an encoder strays into
    // them.
    rows.bytes.assign(magnitude * image.height, 0x5A);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* source = image.raster.data() + size_t{image.height - 1 - y} * image.rowStride;
        // Two separate flips: the source is indexed from the bottom in any case, the destination
        // only for a negative pitch. Row 0 of 40 comes from source row 39 and goes to slot 39 or
        // slot 0.
        const uint32_t slot = pitch < 0 ? image.height - 1 - y : y;
        std::memcpy(rows.bytes.data() + size_t{slot} * magnitude, source, rowBytes);
    }
    rows.stride = pitch;
    // With 40 rows and a pitch of -120 the top row is at byte 120 * 39, and adding the stride
    // steps back towards the start of the buffer.
    rows.top = rows.bytes.data() + (pitch < 0 ? magnitude * (image.height - 1) : 0);
    return rows;
}

// How the work is sliced into calls. It must never change the bytes produced, only the number of
// calls.
struct SegmentRun {
    uint32_t bandRows;  // rows a call gives
    size_t room;        // output bytes a call gives
};

// Encodes MCU rows [first, first + count) into `bytes`; the record's data and size set.
uint16_t EncodeSegment(QuarnelEncoder* encoder, const QuarnelImage& settings, const Rows& rows,
                       uint32_t first, uint32_t count, const SegmentRun& run,
                       std::vector<uint8_t>& bytes, QuarnelSegment* segment,
                       uint16_t restart = 0) {
    // Comes first because it checks the range: the row arithmetic below relies on first + count
    // lying within the image's MCU rows. On refusal `bytes` and the record are left alone.
    const uint16_t started = Quarnel_StartSegment(encoder, &settings, first, count, restart);
    if (started != 0) {
        return started;
    }
    const uint32_t height = Quarnel_McuRowHeight(&settings);
    // A later segment's rows begin one MCU row early. With 16-row MCUs, segment start 2 is fed
    // from pixel row 16, while its own rows begin at 32.
    const uint32_t firstRow = first == 0 ? 0 : (first - 1) * height;
    // The image's last MCU row may be partial, so the end is cut to the real height; no padding
    // rows are supplied.
    const uint32_t endRow = std::min(settings.height, (first + count) * height);
    bytes.assign(static_cast<size_t>(Quarnel_MaxStreamSize(&settings)), 0);
    QuarnelBand band = {};
    band.stride = rows.stride;
    // Set once, unlike outputSize, so the loop relies on the encoder moving the pointer past the
    // bytes it has written.
    band.output = bytes.data();
    uint32_t next = firstRow;
    for (;;) {
        // Rows left over after a stop for output stay in the band; only an empty band is refilled.
        if (band.rowCount == 0 && next < endRow) {
            band.rows = rows.top + static_cast<ptrdiff_t>(next) * rows.stride;
            band.rowCount = std::min(run.bandRows, endRow - next);
            next += band.rowCount;
        }
        // Every call gets a fresh allowance of `room` bytes, cut to what is left of the buffer.
        band.outputSize = std::min(run.room, bytes.size() - static_cast<size_t>(band.produced));
        const uint16_t status = Quarnel_EncodeRows(encoder, &band);
        if (status == QUARNEL_STATUS_OK) {
            break;
        }
        // Asking for rows or output is part of a normal run. Any other status ends it and goes to
        // the caller, with the record not filled in.
        if (status != QUARNEL_STATUS_NEED_ROWS && status != QUARNEL_STATUS_NEED_OUTPUT) {
            return status;
        }
    }
    const uint16_t ended = Quarnel_EndSegment(encoder, segment);
    // Set after Quarnel_EndSegment, so that the call cannot overwrite them. The pointer lasts only
    // while `bytes` is neither resized nor destroyed.
    segment->data = bytes.data();
    segment->size = band.produced;
    return ended;
}

std::vector<uint8_t> Join(const QuarnelImage& settings, const std::vector<QuarnelSegment>& segments,
                          uint16_t* status) {
    // The bound for the whole image is enough for the joined stream too, since the join must give
    // the same bytes as one encoder.
    std::vector<uint8_t> stream(static_cast<size_t>(Quarnel_MaxStreamSize(&settings)));
    uint64_t produced = 0;
    *status = Quarnel_JoinSegments(&settings, segments.data(), segments.size(), stream.data(),
                                   stream.size(), &produced);
    // If the join refuses and reports nothing produced, the result is an empty vector and `status`
    // tells why.
    stream.resize(static_cast<size_t>(produced));
    return stream;
}

// Cuts `mcuRows` into `count` runs at random places.
std::vector<uint32_t> RandomCuts(uint32_t mcuRows, uint32_t count, std::mt19937& random) {
    // The first run has to start at MCU row 0, so 0 is fixed and only the later starts are drawn.
    std::vector<uint32_t> starts = {0};
    std::vector<uint32_t> pool;
    // Each possible start is in the pool once, so no two cuts coincide and no run is empty.
    for (uint32_t r = 1; r < mcuRows; ++r) pool.push_back(r);
    std::shuffle(pool.begin(), pool.end(), random);
    // `count` must be at least 1. More runs than MCU rows gives one run per row: 3 rows and count
    // 8 keep the pool of 2, so the starts are 0, 1 and 2.
    pool.resize(std::min<size_t>(pool.size(), count - 1));
    starts.insert(starts.end(), pool.begin(), pool.end());
    std::sort(starts.begin(), starts.end());
    return starts;
}

struct Format {
    uint16_t bitsPerPixel;
    uint8_t pixelOrder;
};

TEST(Segments, JoinedSegmentsAreTheWholeStream) {
    const Format formats[] = {{8, 0}, {16, 1}, {24, 0}, {24, 1}, {32, 0}};
    struct Size {
        uint32_t width, height;
    };
    // From a single MCU to 516 rows, which is 65 MCU rows where an MCU is 8 high, enough for 64
    // segments. Most of the sizes leave partial MCUs at the right and bottom.
    const Size sizes[] = {{1, 1}, {17, 9}, {40, 70}, {129, 131}, {300, 516}};
    // Everything in one call, single rows with very little output, bands that do not line up with
    // MCU rows, and bands of 16 rows with ample output.
    const SegmentRun runs[] = {{1000000, 1 << 30}, {1, 64}, {7, 4096}, {16, 1 << 30}};
    // The fixed seed makes the draws repeat from run to run, so a failing case can be met again.
    std::mt19937 random(2026);
    // One encoder serves every segment of every case, so each start must also clear what the last
    // segment left.
    auto encoder = std::make_unique<QuarnelEncoder>();
    for (const Format& format : formats) {
        for (const Size& size : sizes) {
            for (uint8_t sampling = 0; sampling < 3; ++sampling) {
                const TestImage image = MakeImage(size.width, size.height, format.bitsPerPixel,
                                                  format.pixelOrder, SmoothColour);
                // Gives 30 to 100, as the remainder runs from 0 to 70.
                const uint8_t quality = static_cast<uint8_t>(30 + random() % 71);
                const std::vector<uint8_t> whole =
                    CountThenWrite(ParamsFor(image, quality, sampling)).stream;
                // An empty reference would match an empty result of a failed join, so the test
                // stops here.
                ASSERT_FALSE(whole.empty());
                const QuarnelImage settings = ImageFor(image, quality, sampling, QUARNEL_MODE_WRITE);
                const uint32_t mcuRows = Quarnel_McuRowCount(&settings);
                // The stride is 4 bytes more than the raster's own and of either sign, so the
                // encoder must follow the stride it is given and cannot derive one from the width.
                const Rows rows = StoreRows(image, (random() % 2 ? -1 : 1) *
                                                       static_cast<ptrdiff_t>(image.rowStride + 4));
                for (const uint32_t count : {1u, 2u, 3u, 8u, 64u}) {
                    const std::vector<uint32_t> starts = RandomCuts(mcuRows, count, random);
                    const SegmentRun& run = runs[random() % std::size(runs)];
                    SCOPED_TRACE(std::to_string(format.bitsPerPixel) + " bits " +
                                 std::to_string(size.width) + "x" + std::to_string(size.height) +
                                 " sampling " + std::to_string(sampling) + ", " +
                                 std::to_string(starts.size()) + " segments, bands of " +
                                 std::to_string(run.bandRows) + ", room " +
                                 std::to_string(run.room));
                    std::vector<QuarnelSegment> segments(starts.size());
                    // Sized before encoding, because the records keep pointers to the inner
                    // vectors' data.
                    std::vector<std::vector<uint8_t>> bytes(starts.size());
                    // Last segment first: each is independent of the others.
                    for (size_t k = starts.size(); k-- > 0;) {
                        // A run ends where the next begins and the last at mcuRows, so the runs
                        // cover the image without gap or overlap.
                        const uint32_t end = k + 1 < starts.size() ? starts[k + 1] : mcuRows;
                        ASSERT_EQ(EncodeSegment(encoder.get(), settings, rows, starts[k],
                                                end - starts[k], run, bytes[k], &segments[k]),
                                  0);
                    }
                    uint16_t status = 0;
                    EXPECT_EQ(Join(settings, segments, &status), whole);
                    EXPECT_EQ(status, 0);
                }
            }
        }
    }
}

// Every seam of a stream full of 0xFF bytes: one segment per MCU row.
TEST(Segments, EverySeamOfANoisyImage) {
    const TestImage image = MakeImage(64, 160, 24, 0, [](uint32_t x, uint32_t y) {
        // The unsigned products wrap, which is well defined, and give neighbouring pixels
        // unrelated colours. At quality 100 most of that detail survives as long, irregular codes.
        const uint32_t h = (x * 2654435761u) ^ (y * 40503u + 0x9E37u);
        return std::array<uint8_t, 3>{static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8),
                                      static_cast<uint8_t>(h >> 16)};
    });
    for (uint8_t sampling = 0; sampling < 3; ++sampling) {
        const std::vector<uint8_t> whole = CountThenWrite(ParamsFor(image, 100, sampling)).stream;
        const QuarnelImage settings = ImageFor(image, 100, sampling, QUARNEL_MODE_WRITE);
        const Rows rows = StoreRows(image, static_cast<ptrdiff_t>(image.rowStride));
        const uint32_t mcuRows = Quarnel_McuRowCount(&settings);
        std::vector<QuarnelSegment> segments(mcuRows);
        std::vector<std::vector<uint8_t>> bytes(mcuRows);
        auto encoder = std::make_unique<QuarnelEncoder>();
        // tails[n] counts the segments that end with n bits left over. Eight entries suffice
        // because a full byte is never left as a tail.
        std::vector<int> tails(8, 0);
        for (uint32_t r = 0; r < mcuRows; ++r) {
            // Bands of 5 rows divide neither 8 nor 16, so calls also stop inside an MCU row.
            ASSERT_EQ(EncodeSegment(encoder.get(), settings, rows, r, 1, {5, 1 << 30}, bytes[r],
                                    &segments[r]),
                      0);
            ++tails[segments[r].tailCount];
        }
        // The cut must put seams inside bytes, at several bit positions, for the join to shift.
        EXPECT_GE(std::count_if(tails.begin() + 1, tails.end(), [](int n) { return n > 0; }), 3)
            << "sampling " << int(sampling);
        uint16_t status = 0;
        EXPECT_EQ(Join(settings, segments, &status), whole) << "sampling " << int(sampling);
        EXPECT_EQ(status, 0);
    }
}

// The caller's threads encode the segments at once, one encoder each.
TEST(Segments, ThreadsEncodeTheSegmentsAtOnce) {
    const TestImage image = MakeImage(333, 777, 32, 1, SmoothColour);
    const std::vector<uint8_t> whole = CountThenWrite(ParamsFor(image, 85, 0)).stream;
    const QuarnelImage settings = ImageFor(image, 85, 0, QUARNEL_MODE_WRITE);
    const Rows rows = StoreRows(image, -static_cast<ptrdiff_t>(image.rowStride));
    const uint32_t mcuRows = Quarnel_McuRowCount(&settings);
    constexpr uint32_t kThreads = 6;
    std::vector<QuarnelSegment> segments(kThreads);
    std::vector<std::vector<uint8_t>> bytes(kThreads);
    // 0xFFFF is not success, so a slot that no thread wrote would show up as a failure.
    std::vector<uint16_t> results(kThreads, 0xFFFF);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while threads run. The rest is
        // shared by reference without a lock: settings and rows are only read, and each thread
        // writes only the elements at its own index.
        threads.emplace_back([&, t] {
            // The same formula gives one thread's end and the next one's start, so rounding leaves
            // no gap. The 49 MCU rows split at 0, 8, 16, 24, 32, 40 and 49.
            const uint32_t first = mcuRows * t / kThreads;
            const uint32_t end = mcuRows * (t + 1) / kThreads;
            auto encoder = std::make_unique<QuarnelEncoder>();
            results[t] = EncodeSegment(encoder.get(), settings, rows, first, end - first,
                                       {16, 1 << 30}, bytes[t], &segments[t]);
        });
    }
    // The joins must come before the results are read; they also make the threads' writes visible
    // here.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (uint32_t t = 0; t < kThreads; ++t) {
        ASSERT_EQ(results[t], 0) << "segment " << t;
    }
    uint16_t status = 0;
    EXPECT_EQ(Join(settings, segments, &status), whole);
    EXPECT_EQ(status, 0);

    // Each thread places its own segment; the parts in order are the stream.
    std::vector<std::vector<uint8_t>> parts(kThreads);
    // Clearing is allowed only because all threads are joined; destroying a joinable std::thread
    // ends the program.
    threads.clear();
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Shifting bits can create new 0xFF bytes, each needing a stuffed 0x00, so a part can
            // grow towards twice its size. The 1024 bytes leave room for headers.
            parts[t].resize(2 * static_cast<size_t>(segments[t].size) + 1024);
            uint64_t produced = 0;
            // Placing one segment takes the records of all of them, so this phase can start only
            // after every segment is encoded.
            results[t] = Quarnel_PlaceSegment(&settings, segments.data(), segments.size(), t,
                                              parts[t].data(), parts[t].size(), &produced);
            parts[t].resize(static_cast<size_t>(produced));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<uint8_t> placed;
    for (uint32_t t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[t], 0) << "segment " << t;
        placed.insert(placed.end(), parts[t].begin(), parts[t].end());
    }
    EXPECT_EQ(placed, whole);
}

TEST(Segments, Refusals) {
    const TestImage image = MakeImage(40, 40, 24, 0, SmoothColour);  // 4:2:0: 3 MCU rows
    const QuarnelImage settings = ImageFor(image, 75, 0, QUARNEL_MODE_WRITE);
    ASSERT_EQ(Quarnel_McuRowCount(&settings), 3u);
    ASSERT_EQ(Quarnel_McuRowHeight(&settings), 16u);
    auto encoder = std::make_unique<QuarnelEncoder>();
    struct Range {
        uint32_t first, rows;
        uint16_t expected;
    };
    // In turn: no rows, a start past the end, an end past the last row, and a count whose sum with
    // the start wraps to 0 in 32 bits and would pass a plain check of the sum. Row 2 alone is the
    // valid case.
    for (const Range& range : {Range{0, 0, QUARNEL_STATUS_SEGMENT_RANGE},
                               Range{3, 1, QUARNEL_STATUS_SEGMENT_RANGE},
                               Range{2, 2, QUARNEL_STATUS_SEGMENT_RANGE},
                               Range{1, 0xFFFFFFFFu, QUARNEL_STATUS_SEGMENT_RANGE},
                               Range{2, 1, 0}}) {
        EXPECT_EQ(Quarnel_StartSegment(encoder.get(), &settings, range.first, range.rows, 0),
                  range.expected)
            << range.first << " + " << range.rows;
    }
    QuarnelImage bad = settings;
    bad.quality = 0;
    EXPECT_EQ(Quarnel_StartSegment(encoder.get(), &bad, 0, 1, 0), QUARNEL_STATUS_BAD_PARAMETER);
    EXPECT_EQ(Quarnel_StartSegment(nullptr, &settings, 0, 1, 0), QUARNEL_STATUS_BAD_PARAMETER);
    // A row count has no status to return, so 0 stands for settings that are refused.
    EXPECT_EQ(Quarnel_McuRowCount(&bad), 0u);

    // A refused segment refuses every call; an unfinished one has no record yet.
    QuarnelSegment segment = {};
    ASSERT_EQ(Quarnel_StartSegment(encoder.get(), &settings, 3, 1, 0), QUARNEL_STATUS_SEGMENT_RANGE);
    // The encoder remembers why its start failed and repeats that status here.
    EXPECT_EQ(Quarnel_EndSegment(encoder.get(), &segment), QUARNEL_STATUS_SEGMENT_RANGE);
    ASSERT_EQ(Quarnel_StartSegment(encoder.get(), &settings, 1, 1, 0), 0);
    EXPECT_EQ(Quarnel_EndSegment(encoder.get(), &segment), QUARNEL_STATUS_SEGMENT_UNFINISHED);
    EXPECT_EQ(Quarnel_EndSegment(encoder.get(), nullptr), QUARNEL_STATUS_BAD_PARAMETER);
    // A start for a whole image replaces the unfinished segment, so there is then no segment to
    // end.
    ASSERT_EQ(Quarnel_StartEncoder(encoder.get(), &settings), 0);
    EXPECT_EQ(Quarnel_EndSegment(encoder.get(), &segment), QUARNEL_STATUS_NOT_STARTED);

    // The join takes segments that cover the MCU rows in order, and no others.
    const Rows rows = StoreRows(image, static_cast<ptrdiff_t>(image.rowStride));
    std::vector<QuarnelSegment> parts(3);
    std::vector<std::vector<uint8_t>> bytes(3);
    for (uint32_t r = 0; r < 3; ++r) {
        ASSERT_EQ(EncodeSegment(encoder.get(), settings, rows, r, 1, {40, 1 << 30}, bytes[r],
                                &parts[r]),
                  0);
    }
    uint16_t status = 0;
    const std::vector<uint8_t> joined = Join(settings, parts, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(joined, CountThenWrite(ParamsFor(image, 75, 0)).stream);
    // Two swapped, the last missing, the first missing, the last given twice, and no segments at
    // all.
    std::vector<std::vector<QuarnelSegment>> wrong = {
        {parts[0], parts[2], parts[1]}, {parts[0], parts[1]}, {parts[1], parts[2]},
        {parts[0], parts[1], parts[2], parts[2]}, {}};
    for (const auto& segments : wrong) {
        Join(settings, segments, &status);
        EXPECT_EQ(status, QUARNEL_STATUS_SEGMENT_ORDER) << segments.size() << " segments";
    }
    std::vector<QuarnelSegment> longTail = parts;
    // A tail holds fewer than 8 bits, so 8 marks a record that no encoder could have made.
    longTail[1].tailCount = 8;
    Join(settings, longTail, &status);
    EXPECT_EQ(status, QUARNEL_STATUS_SEGMENT_ORDER);

    // Output too short: the code of the part where it ends, as Jpeg_EncodeStart's.
    uint64_t produced = 1;
    std::vector<uint8_t> out(joined.size());
    // The last two rooms cut into the final two-byte EOI marker: one leaves it out entirely, the
    // other has space for its first byte only.
    for (const size_t room : {size_t{0}, size_t{19}, size_t{600}, joined.size() - 40,
                              joined.size() - 2, joined.size() - 1}) {
        JpegEncodeParams params = ParamsFor(image, 75, 0);
        // The extra byte keeps data() from being null when room is 0, so the call sees a short
        // buffer and not a missing one.
        std::vector<uint8_t> reference(room + 1);
        params.dstData = reference.data();
        params.dstSize = static_cast<uint32_t>(room);
        // The expected code is whatever the one-call encoder returns for the same room, so the two
        // must agree wherever the output runs out.
        const uint16_t expected = Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE);
        EXPECT_EQ(Quarnel_JoinSegments(&settings, parts.data(), parts.size(), out.data(), room,
                                       &produced),
                  expected)
            << "room " << room;
        // Starts at 1 before the first room, so the 0 there must have been written by the refused
        // call.
        EXPECT_EQ(produced, 0u);
    }
    EXPECT_EQ(Quarnel_JoinSegments(&settings, parts.data(), parts.size(), nullptr, 10, &produced),
              QUARNEL_STATUS_NO_OUTPUT);
    EXPECT_EQ(Quarnel_JoinSegments(nullptr, parts.data(), parts.size(), out.data(), out.size(),
                                   &produced),
              QUARNEL_STATUS_BAD_PARAMETER);
    // Valid indexes for three segments are 0 to 2.
    EXPECT_EQ(Quarnel_PlaceSegment(&settings, parts.data(), parts.size(), 3, out.data(),
                                   out.size(), &produced),
              QUARNEL_STATUS_SEGMENT_ORDER);
    // Segment 0 itself is present, but the list stops before the last MCU row, and the whole list
    // has to be valid before any part is placed.
    EXPECT_EQ(Quarnel_PlaceSegment(&settings, parts.data(), 2, 0, out.data(), out.size(),
                                   &produced),
              QUARNEL_STATUS_SEGMENT_ORDER);
}

}  // namespace
