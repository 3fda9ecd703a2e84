// Overlapping calls of every kind: each call's status, dstSize and bytes are
// those of the same call made alone, whatever the other threads are doing at
// the same moment (rejections, counting passes, complete and failing writes).
// Run under ThreadSanitizer by the tsan preset, which also reports any data
// race between the calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "quarnel.h"
#include "test_images.h"

namespace {

struct Call {
    JpegEncodeParams params;  // srcData points into one of the test's images
    uint8_t mode;
    uint32_t capacity;  // output buffer for a writing pass
    uint32_t incomingDstSize;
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
    const uint16_t formats[] = {8, 16, 24, 32};
    std::vector<TestImage> images;
    for (uint32_t i = 0; i < 6; ++i) {
        images.push_back(
            MakeImage(9 + 11 * i, 17 + 3 * i, formats[i % 4], uint8_t(i % 2), SmoothColour));
    }

    std::vector<Call> calls;
    for (size_t i = 0; i < images.size(); ++i) {
        const TestImage& image = images[i];
        const JpegEncodeParams params = ParamsFor(image, uint8_t(30 + 10 * i), uint8_t(i % 3));
        const EncodeResult whole = CountThenWrite(params);
        ASSERT_EQ(whole.writeStatus, 0);
        const uint32_t length = whole.countedLength;

        JpegEncodeParams shortRaster = params;
        shortRaster.srcSize = image.MinimalSize() - 1;
        JpegEncodeParams badQuality = params;
        badQuality.quality = 0;
        JpegEncodeParams zeroHeight = params;
        zeroHeight.height = 0;

        calls.push_back({params, QUARNEL_MODE_COUNT, 0, 7});
        calls.push_back({params, QUARNEL_MODE_WRITE, length, length});
        calls.push_back({params, QUARNEL_MODE_WRITE, length - 1, length - 1});  // EOI does not fit
        calls.push_back({params, QUARNEL_MODE_WRITE, 300, 300});                // ends inside DHT
        calls.push_back({shortRaster, QUARNEL_MODE_COUNT, 0, 11});
        calls.push_back({badQuality, QUARNEL_MODE_WRITE, 64, 64});
        calls.push_back({zeroHeight, QUARNEL_MODE_COUNT, 0, 99});
        calls.push_back({params, 2, 16, 16});  // no such mode
    }
    // Each call made alone gives the reference result.
    std::vector<Outcome> alone;
    std::vector<uint16_t> statuses;
    for (const Call& call : calls) {
        alone.push_back(MakeCall(call));
        statuses.push_back(alone.back().status);
    }
    // The references span success and every kind of failure.
    for (const uint16_t status : {0x0000, 0x2005, 0x2045, 0x2085, 0x2080, 0x2F00, 0x2030}) {
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), status), statuses.end())
            << std::hex << status;
    }

    constexpr int kThreads = 4;
    constexpr int kRounds = 12;
    std::latch start(kThreads);
    std::atomic<int> mismatches{0};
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
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
