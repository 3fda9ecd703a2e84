// Times one image encoded in segments against one encoder: the work the split
// adds (the CPU time of N segments, encoded one after another on one thread,
// and their join, against Jpeg_EncodeStart's), the serial part (the join
// alone), and the wall-clock time of the segments encoded by K threads at
// once and joined. Every joined stream is checked against Jpeg_EncodeStart's.
// Medians of the rounds, the cases interleaved round after round.
//
// Usage: quarnel-segments-bench IMAGE.ppm [--rounds N]
//   IMAGE.ppm: a binary PPM (P6, 8-bit), encoded as a bottom-up 24-bit raster at quality 85, 4:2:0.
#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench_raster.h"
#include "quarnel.h"

using bench::ImageOf;
using bench::Median;
using bench::Now;
using bench::ParamsOf;
using bench::Raster;
using bench::ReadPpm;
using bench::ThreadSeconds;

namespace {

// One segment's encoder, room and record.
struct Segment {
    std::unique_ptr<QuarnelEncoder> encoder = std::make_unique<QuarnelEncoder>();
    // Record.data points into this buffer once the segment is encoded, so the buffer must not be
    // resized or freed until the segment has been joined or placed.
    std::vector<uint8_t> bytes;
    QuarnelSegment record = {};
    // First and count are in MCU rows, not pixel rows.
    uint32_t first = 0;
    uint32_t count = 0;
};

// Encodes one segment in a single band and completes its record. It writes only to the given
// segment and reads the raster and image, so threads can run it at once on different segments.
bool EncodeSegment(const Raster& raster, const QuarnelImage& image, Segment& segment) {
    if (Quarnel_StartSegment(segment.encoder.get(), &image, segment.first, segment.count, 0) != 0) {
        return false;
    }
    const uint32_t height = Quarnel_McuRowHeight(&image);
    // All but the first segment start one MCU row early, since the row above yields the DC
    // predictors. With MCU rows 16 pixel rows high, first 3 and count 3 give firstRow 32 and
    // endRow 96, so the band has 64 rows for 48 rows of output.
    const uint32_t firstRow = segment.first == 0 ? 0 : (segment.first - 1) * height;
    // The last MCU row may be partly filled: 13 MCU rows of 16 reach row 208, which is cut to 200
    // in an image 200 rows high.
    const uint32_t endRow = std::min(raster.height, (segment.first + segment.count) * height);
    // The raster is stored bottom-up, so the picture's top row is the last one in memory, and the
    // band walks back from it with a negative stride.
    const uint8_t* top = raster.bottomUp.data() + size_t{raster.height - 1} * raster.stride;
    QuarnelBand band = {};
    band.rows = top - ptrdiff_t(firstRow) * ptrdiff_t(raster.stride);
    // The cast comes before the minus, so the negation is done in a signed type.
    band.stride = -ptrdiff_t(raster.stride);
    band.rowCount = endRow - firstRow;
    band.output = segment.bytes.data();
    band.outputSize = segment.bytes.size();
    if (Quarnel_EncodeRows(segment.encoder.get(), &band) != QUARNEL_STATUS_OK ||
        Quarnel_EndSegment(segment.encoder.get(), &segment.record) != QUARNEL_STATUS_OK) {
        return false;
    }
    segment.record.data = segment.bytes.data();
    // One band carried the whole segment, so what it produced is the segment's full size.
    segment.record.size = band.produced;
    return true;
}

std::vector<Segment> MakeSegments(const QuarnelImage& image, uint32_t count) {
    const uint32_t mcuRows = Quarnel_McuRowCount(&image);
    const uint64_t largest = Quarnel_MaxStreamSize(&image);
    std::vector<Segment> segments(count);
    for (uint32_t k = 0; k < count; ++k) {
        // Both bounds come from the same rounded-down formula, so each segment ends where the next
        // begins. Ten MCU rows in 4 segments give bounds 0, 2, 5, 7, 10 and counts 2, 3, 2, 3.
        segments[k].first = uint32_t(uint64_t{mcuRows} * k / count);
        segments[k].count = uint32_t(uint64_t{mcuRows} * (k + 1) / count) - segments[k].first;
        // The room is the segment's share of the largest stream, and the added byte makes up for
        // the division rounding down: 3 of 10 rows of a 1001-byte maximum get 301 bytes.
        segments[k].bytes.resize(size_t(largest * segments[k].count / mcuRows + 1));
    }
    return segments;
}

// Returns the length of the joined stream, or 0 on failure, which the caller's comparison with the
// reference length then reports as a difference.
uint64_t Join(const QuarnelImage& image, const std::vector<Segment>& segments,
              std::vector<uint8_t>& stream) {
    std::vector<QuarnelSegment> records;
    for (const Segment& segment : segments) records.push_back(segment.record);
    uint64_t produced = 0;
    if (Quarnel_JoinSegments(&image, records.data(), records.size(), stream.data(), stream.size(),
                             &produced) != QUARNEL_STATUS_OK) {
        return 0;
    }
    return produced;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quarnel-segments-bench IMAGE.ppm [--rounds N]\n");
        return 2;
    }
    int rounds = 9;
    for (int index = 2; index + 1 < argc; index += 2) {
        // Text that is no number reads as 0 and is raised to 1, so each median has at least one
        // sample.
        if (std::strcmp(argv[index], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[index + 1]));
    }
    Raster raster;
    if (!ReadPpm(argv[1], raster)) {
        std::fprintf(stderr, "quarnel-segments-bench: %s is no 8-bit binary PPM\n", argv[1]);
        return 1;
    }
    const QuarnelImage image = ImageOf(raster);
    std::vector<uint8_t> whole(size_t(Quarnel_MaxStreamSize(&image)));
    std::vector<uint8_t> joined(whole.size());
    JpegEncodeParams params = ParamsOf(raster);

    const uint32_t counts[] = {2, 4, 8, 16};
    // The standard library may report 0 when it cannot tell the number of cores.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<double> single;
    std::vector<uint32_t> threadCounts;
    for (const uint32_t k : {2u, 4u, 8u}) {
        // Thread counts above the core count are left out: 6 cores run 2 and 4 threads, and a
        // single core leaves the wall table without rows.
        if (k <= cores) threadCounts.push_back(k);
    }
    std::vector<std::vector<double>> work(std::size(counts)), serial(std::size(counts)),
        wall(threadCounts.size()), written(threadCounts.size());
    std::vector<double> singleWall;
    for (int round = 0; round < rounds; ++round) {
        params.dstData = whole.data();
        // The call replaces dstSize with the stream's length, so the full room is set again before
        // each round.
        params.dstSize = uint32_t(whole.size());
        const double wallStart = Now();
        const double start = ThreadSeconds();
        if (Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE) != 0) {
            std::fprintf(stderr, "quarnel-segments-bench: Jpeg_EncodeStart failed\n");
            return 1;
        }
        single.push_back(ThreadSeconds() - start);
        singleWall.push_back(Now() - wallStart);
        const uint32_t length = params.dstSize;
        for (size_t c = 0; c < std::size(counts); ++c) {
            // The work: every segment on this thread, then the join.
            std::vector<Segment> segments = MakeSegments(image, counts[c]);
            // Buffers and encoders exist before the clock starts, so their allocation is not part
            // of the work.
            const double workStart = ThreadSeconds();
            for (Segment& segment : segments) {
                if (!EncodeSegment(raster, image, segment)) return 1;
            }
            // Splits the span in two: work includes the join, serial is the join alone.
            const double joinStart = ThreadSeconds();
            const uint64_t produced = Join(image, segments, joined);
            const double end = ThreadSeconds();
            if (produced != length || std::memcmp(joined.data(), whole.data(), length) != 0) {
                std::fprintf(stderr, "quarnel-segments-bench: %u segments differ\n", counts[c]);
                return 1;
            }
            work[c].push_back(end - workStart);
            serial[c].push_back(end - joinStart);
        }
        for (size_t t = 0; t < std::size(threadCounts); ++t) {
            // The wall clock: K threads take 4 K segments one after another as they
            // finish, then place their parts of the stream the same way; what is left
            // is writing the parts out in order.
            const uint32_t threads = threadCounts[t];
            // Four short segments per thread even out the load, as a thread that finishes early
            // takes another.
            std::vector<Segment> parallel = MakeSegments(image, 4 * threads);
            std::vector<std::vector<uint8_t>> parts(parallel.size());
            std::vector<QuarnelSegment> records(parallel.size());
            for (size_t k = 0; k < parallel.size(); ++k) {
                parts[k].resize(2 * parallel[k].bytes.size() + 1024);
            }
            std::vector<uint64_t> partLength(parallel.size(), 0);
            // Char rather than bool, because vector<bool> packs its elements into shared words and
            // threads writing neighbouring flags would race.
            std::vector<char> ok(parallel.size(), 0);
            const double threadsStart = Now();
            std::atomic<size_t> nextSegment{0};
            std::atomic<size_t> nextPart{0};
            // The completion step runs once, after every thread has arrived and before any is
            // released, so placing starts with all records filled in. The barrier expects each
            // thread to arrive, so a failed segment only clears its flag; a thread that returned
            // early would leave the others waiting.
            std::barrier encoded(threads, [&]() noexcept {
                for (size_t k = 0; k < parallel.size(); ++k) records[k] = parallel[k].record;
            });
            std::vector<std::thread> pool;
            for (uint32_t w = 0; w < threads; ++w) {
                pool.emplace_back([&] {
                    // The atomic increment hands each index to one thread. Every thread draws one
                    // index past the end before it stops.
                    for (size_t k; (k = nextSegment++) < parallel.size();) {
                        ok[k] = EncodeSegment(raster, image, parallel[k]);
                    }
                    encoded.arrive_and_wait();
                    for (size_t k; (k = nextPart++) < parallel.size();) {
                        // Another thread may have encoded segment k; the barrier makes its flag
                        // and record visible here. A segment that failed is not placed, and its
                        // partLength stays 0.
                        ok[k] = ok[k] && Quarnel_PlaceSegment(&image, records.data(),
                                                              records.size(), k, parts[k].data(),
                                                              parts[k].size(), &partLength[k]) ==
                                             QUARNEL_STATUS_OK;
                    }
                });
            }
            for (std::thread& thread : pool) thread.join();
            const double writeStart = Now();
            uint64_t parallelLength = 0;
            for (size_t k = 0; k < parallel.size(); ++k) {
                // Each part starts at the sum of the lengths before it: after parts of 700 and 500
                // bytes, the third goes to offset 1200.
                std::memcpy(joined.data() + parallelLength, parts[k].data(), partLength[k]);
                parallelLength += partLength[k];
            }
            const double threadsEnd = Now();
            wall[t].push_back(threadsEnd - threadsStart);
            written[t].push_back(threadsEnd - writeStart);
            // The checks run after the last clock reading, and the lengths are compared before the
            // bytes.
            if (std::count(ok.begin(), ok.end(), 0) != 0 || parallelLength != length ||
                std::memcmp(joined.data(), whole.data(), length) != 0) {
                std::fprintf(stderr, "quarnel-segments-bench: %u threads differ\n", threads);
                return 1;
            }
        }
    }
    const double one = Median(single);
    std::printf("Segments, %ux%u 24-bit 4:2:0 q85, CPU level %s, %u cores, median of %d rounds:\n\n",
                raster.width, raster.height, Quarnel_CpuLevel(), cores, rounds);
    std::printf("Jpeg_EncodeStart: %.2f ms of CPU, %.2f ms wall\n\n", one * 1e3,
                Median(singleWall) * 1e3);
    std::printf("Work: N segments and Quarnel_JoinSegments on one thread, against one encoder.\n\n");
    std::printf("| segments | work (CPU) | against one encoder | join | of one encode |\n"
                "|---:|---:|---:|---:|---:|\n");
    for (size_t c = 0; c < std::size(counts); ++c) {
        const double w = Median(work[c]);
        const double s = Median(serial[c]);
        // With 20 ms for one encoder, 21 ms of work prints 1.050 and a join of 0.1 ms prints 0.50
        // %.
        std::printf("| %u | %.2f ms | %.3f | %.3f ms | %.2f %% |\n", counts[c], w * 1e3, w / one,
                    s * 1e3, 100.0 * s / one);
    }
    std::printf("\nWall: K threads take 4 K segments as they finish, then place their parts\n"
                "(Quarnel_PlaceSegment); the serial part left is copying the parts out in order.\n\n");
    std::printf("| threads | wall | speed-up | of K | serial part | of one encode |\n"
                "|---:|---:|---:|---:|---:|---:|\n");
    for (size_t t = 0; t < threadCounts.size(); ++t) {
        const double w = Median(wall[t]);
        const double out = Median(written[t]);
        // Wall time is compared with wall time here, while the last column divides by the CPU time
        // of one encode. At 20 ms single and 6.25 ms on 4 threads, the speed-up is 3.20, or 0.80
        // of K.
        const double speedUp = Median(singleWall) / w;
        std::printf("| %u | %.2f ms | %.2f | %.2f | %.3f ms | %.2f %% |\n", threadCounts[t], w * 1e3,
                    speedUp, speedUp / threadCounts[t], out * 1e3, 100.0 * out / one);
    }
    return 0;
}
