// Calls on different threads may overlap: each call's status, dstSize and bytes
// are those of the same call made alone, whatever the other threads are doing
// at the same moment (rejections, counting passes, complete writes and writes
// that fail in the headers, the scan data or EOI). Run under ThreadSanitizer
// by the tsan preset, which also reports any data race between the calls.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "quarnel.h"
#include "test_images.h"

namespace {

struct Call {
    std::string name;
    JpegEncodeParams params;  // srcData points into one of the test's images
    uint8_t mode;
    uint32_t capacity;  // output buffer for a writing pass
    uint32_t incomingDstSize;
    uint16_t expectedStatus;  // the documented code for this kind of call
    uint32_t expectedDstSize;
};

struct Outcome {
    uint16_t status;
    uint32_t dstSize;
    std::vector<uint8_t> output;

    bool operator==(const Outcome&) const = default;
};

Outcome MakeCall(const Call& call) {
    std::vector<uint8_t> output(call.capacity, 0xEE);
    JpegEncodeParams params = call.params;
    params.dstData = call.mode == QUARNEL_MODE_WRITE ? output.data() : nullptr;
    params.dstSize = call.incomingDstSize;
    const uint16_t status = Jpeg_EncodeStart(&params, call.mode);
    return {status, params.dstSize, std::move(output)};
}

TEST(ConcurrentCalls, EveryCallKindGivesItsOwnResultWhileOthersRun) {
    // Every format in both pixel orders, every sampling mode, qualities 30 to
    // 100; the grey images are 9 pixels wide (8n + 1) and 53 (not).
    const uint16_t formats[] = {8, 16, 24, 32};
    std::vector<TestImage> images;
    for (uint32_t i = 0; i < 8; ++i) {
        images.push_back(
            MakeImage(9 + 11 * i, 17 + 3 * i, formats[i % 4], uint8_t(i / 4), SmoothColour));
    }

    std::vector<Call> calls;
    for (size_t i = 0; i < images.size(); ++i) {
        const TestImage& image = images[i];
        const JpegEncodeParams params = ParamsFor(image, uint8_t(30 + 10 * i), uint8_t(i % 3));
        const EncodeResult whole = CountThenWrite(params);
        ASSERT_EQ(whole.writeStatus, 0);
        const uint32_t length = whole.countedLength;
        const bool grey = image.IsGrey();
        // A capacity of length - 6 ends in the scan data: past the headers, and
        // before the pad byte (with its stuffed 0x00) and EOI, 4 bytes at most.
        ASSERT_GE(length - 6, grey ? 324u : 607u);

        JpegEncodeParams shortRaster = params;
        shortRaster.srcSize = image.MinimalSize() - 1;
        JpegEncodeParams badQuality = params;
        badQuality.quality = 0;
        JpegEncodeParams zeroHeight = params;
        zeroHeight.height = 0;
        const std::string on = " on image " + std::to_string(i);

        // Grey DHT ends at 232, colour DHT at 440.
        const uint16_t endsAt300 =
            grey ? QUARNEL_STATUS_DQT_BUFFER_END : QUARNEL_STATUS_DHT_BUFFER_END;
        // The grey fetch fails without 0x05 when the short line starts at the
        // raster's end: in an MCU whose first column is the last one.
        const uint16_t shortRasterStatus = grey && image.width % 8 == 1
                                               ? QUARNEL_STATUS_SCAN_FAILED
                                               : QUARNEL_STATUS_SCAN_BUFFER_END;
        // clang-format off
        const Call kinds[] = {
            {"count", params, QUARNEL_MODE_COUNT, 0, 7, QUARNEL_STATUS_OK, length},
            {"complete write", params, QUARNEL_MODE_WRITE, length, length, QUARNEL_STATUS_OK, length},
            {"EOI does not fit", params, QUARNEL_MODE_WRITE, length - 1, length - 1,
             QUARNEL_STATUS_SOI_EOI_BUFFER_END, 0},
            {"output ends in the scan data", params, QUARNEL_MODE_WRITE, length - 6, length - 6,
             QUARNEL_STATUS_SCAN_FAILED, 0},
            {"output ends at 100, in DHT", params, QUARNEL_MODE_WRITE, 100, 100,
             QUARNEL_STATUS_DHT_BUFFER_END, 0},
            {"output ends at 300", params, QUARNEL_MODE_WRITE, 300, 300, endsAt300, 0},
            {"raster one byte short", shortRaster, QUARNEL_MODE_COUNT, 0, 11, shortRasterStatus, 0},
            // Rejections leave dstSize as it was.
            {"quality 0", badQuality, QUARNEL_MODE_WRITE, 64, 64, QUARNEL_STATUS_BAD_PARAMETER, 64},
            {"height 0", zeroHeight, QUARNEL_MODE_COUNT, 0, 99, QUARNEL_STATUS_BAD_DIMENSIONS, 99},
            {"mode 2", params, 2, 16, 16, QUARNEL_STATUS_BAD_PARAMETER, 16},
        };
        // clang-format on
        for (const Call& kind : kinds) {
            calls.push_back(kind);
            calls.back().name += on;
        }
    }

    // Each call made alone gives its documented status and dstSize, and the
    // bytes that the calls on several threads must repeat.
    std::vector<Outcome> alone;
    for (const Call& call : calls) {
        alone.push_back(MakeCall(call));
        EXPECT_EQ(alone.back().status, call.expectedStatus) << call.name;
        EXPECT_EQ(alone.back().dstSize, call.expectedDstSize) << call.name;
    }

    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::latch start(kThreads);
    std::atomic<int> mismatches{0};
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                for (size_t j = 0; j < calls.size(); ++j) {
                    // Each thread walks the calls from its own offset, so that
                    // different kinds of call overlap.
                    const size_t c = (j * 7 + t * 5 + round) % calls.size();
                    if (MakeCall(calls[c]) != alone[c]) {
                        ++mismatches;
                    }
                    ++made;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(made.load(), kThreads * kRounds * int(calls.size()));
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
