// Calls on different threads may overlap: each call's stream and status are its own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "quarnel.h"
#include "test_images.h"

namespace {

// One encode request with the outcome it must give; after the setup loop the threads only read
// these.
struct Job {
    TestImage image;
    uint8_t sampling = 0;
    uint32_t capacity = 0;  // a writing pass with this capacity
    uint16_t expectedStatus = 0;
    std::vector<uint8_t> expectedStream;
};

TEST(Threads, OverlappingCallsGiveTheirOwnResults) {
    std::vector<Job> jobs;
    const uint16_t formats[] = {8, 16, 24, 32};
    for (int i = 0; i < 8; ++i) {
        Job job;
        // Sizes run from 20x11 to 69x46. As formats repeat every four jobs, i % 2 is 0 for 8 and
        // 24 bits and 1 for 16 and 32.
        job.image = MakeImage(20 + 7 * i, 11 + 5 * i, formats[i % 4], i % 2, SmoothColour);
        job.sampling = static_cast<uint8_t>(i % 3);
        jobs.push_back(std::move(job));
    }
    // Single-threaded references: complete writes, and failing ones whose
    // buffers end in the scan (0x2080) or in the DHT segment (0x2045).
    const size_t completeJobs = jobs.size();
    // The bound is fixed beforehand because the body appends a failing twin for each job, taking
    // the list from 8 to 16.
    for (size_t i = 0; i < completeJobs; ++i) {
        Job& job = jobs[i];
        JpegEncodeParams params = ParamsFor(job.image, 80, job.sampling);
        const EncodeResult result = CountThenWrite(params);
        ASSERT_EQ(result.writeStatus, 0);
        job.capacity = result.countedLength;
        job.expectedStatus = 0;
        job.expectedStream = result.stream;

        Job failing = job;
        failing.capacity = i % 2 ? result.countedLength - 6 : 100;
        // Zero-filled like the threads' buffers, so bytes a failing call leaves untouched compare
        // equal too.
        failing.expectedStream.assign(failing.capacity, 0);
        params.dstData = failing.expectedStream.data();
        params.dstSize = failing.capacity;
        failing.expectedStatus = Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE);
        ASSERT_EQ(failing.expectedStatus, i % 2 ? 0x2080 : 0x2045);
        // May reallocate jobs and leave the reference job dangling, so it comes last in the body.
        jobs.push_back(std::move(failing));
    }

    std::atomic<int> mismatches{0};
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while earlier threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 80; ++round) {
                for (size_t j = 0; j < jobs.size(); ++j) {
                    // With 16 jobs, threads start round 0 at jobs 0, 3, 6 and 9, and each round
                    // shifts by one, so different requests tend to overlap while every thread
                    // still runs all 16.
                    const Job& job = jobs[(j + t * 3 + round) % jobs.size()];
                    std::vector<uint8_t> out(job.capacity, 0);
                    JpegEncodeParams params = ParamsFor(job.image, 80, job.sampling);
                    params.dstData = out.data();
                    params.dstSize = job.capacity;
                    const uint16_t status = Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE);
                    if (status != job.expectedStatus || out != job.expectedStream) {
                        ++mismatches;
                    }
                    ++calls;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // 4 * 80 * 16 = 5120 calls, which shows that no thread skipped work.
    EXPECT_EQ(calls.load(), 4 * 80 * int(jobs.size()));
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
