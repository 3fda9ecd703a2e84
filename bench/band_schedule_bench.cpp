// Times the band interface (Quarnel_StartEncoder, Quarnel_EncodeRows) under the band heights
// and output rooms its callers give: one band or bands of 16 rows or 1 row, and an output room
// that holds the whole stream, or 64 KiB, 8 KiB, 4 KiB or 64 bytes a call. Each schedule is
// checked against the stream Jpeg_EncodeStart writes, and timed against the first (one band,
// the whole stream's room) as the median of its rounds, the schedules interleaved round after
// round so that drifting load hits them alike.
//
// Usage: quarnel-band-bench IMAGE.ppm [--rounds N] [--only K]
//   --only K: time schedule K of the table alone (0 the first), as for a profile.
//   IMAGE.ppm: a binary PPM (P6, 8-bit), encoded as a bottom-up 24-bit raster at quality 85, 4:2:0.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include "bench_raster.h"
#include "quarnel.h"

using bench::ImageOf;
using bench::Median;
using bench::Now;
using bench::ParamsOf;
using bench::Raster;
using bench::ReadPpm;

namespace {

struct Schedule {
    const char* name;
    uint32_t bandRows;   // 0: the whole image as one band
    size_t outputRoom;   // bytes of room a call gets; 0: the whole stream's
};

constexpr Schedule kSchedules[] = {
    {"one band, room for the whole stream", 0, 0},
    {"16-row bands", 16, 0},
    {"1-row bands", 1, 0},
    {"64 KiB output room", 0, 64 << 10},
    {"8 KiB output room", 0, 8 << 10},
    {"4 KiB output room", 0, 4 << 10},
    {"4 KiB room, 16-row bands", 16, 4 << 10},
    {"64-byte room", 0, 64},
};

// Encodes the raster by `schedule` into `output` (room for the whole stream, handed out
// `outputRoom` bytes a call); returns the stream's length, or 0 on a failure.
uint64_t Encode(const Raster& raster, const Schedule& schedule, QuarnelEncoder& encoder,
                std::vector<uint8_t>& output) {
    const QuarnelImage image = ImageOf(raster);
    if (Quarnel_StartEncoder(&encoder, &image) != QUARNEL_STATUS_OK) {
        return 0;
    }
    const uint8_t* topRow = raster.bottomUp.data() + size_t{raster.height - 1} * raster.stride;
    QuarnelBand band = {};
    band.stride = -ptrdiff_t(raster.stride);
    uint32_t rowsGiven = 0;
    size_t outputUsed = 0;
    for (;;) {
        if (band.rowCount == 0 && rowsGiven < raster.height) {
            const uint32_t left = raster.height - rowsGiven;
            band.rows = topRow - ptrdiff_t(rowsGiven) * ptrdiff_t(raster.stride);
            band.rowCount = schedule.bandRows == 0 ? left : std::min(schedule.bandRows, left);
            rowsGiven += band.rowCount;
        }
        if (band.outputSize == 0) {
            outputUsed = size_t(band.produced);
            band.output = output.data() + outputUsed;
            band.outputSize = schedule.outputRoom == 0
                                  ? output.size() - outputUsed
                                  : std::min(schedule.outputRoom, output.size() - outputUsed);
        }
        const uint16_t status = Quarnel_EncodeRows(&encoder, &band);
        if (status == QUARNEL_STATUS_OK) {
            return band.produced;
        }
        if (status != QUARNEL_STATUS_NEED_ROWS && status != QUARNEL_STATUS_NEED_OUTPUT) {
            return 0;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quarnel-band-bench IMAGE.ppm [--rounds N]\n");
        return 2;
    }
    int rounds = 7;
    int only = -1;
    for (int index = 2; index + 1 < argc; ++index) {
        if (std::strcmp(argv[index], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[index + 1]));
        } else if (std::strcmp(argv[index], "--only") == 0) {
            only = std::atoi(argv[index + 1]);
        }
    }
    Raster raster;
    if (!ReadPpm(argv[1], raster)) {
        std::fprintf(stderr, "quarnel-band-bench: %s is no 8-bit binary PPM\n", argv[1]);
        return 1;
    }
    // The reference stream: Jpeg_EncodeStart, counted then written.
    JpegEncodeParams params = ParamsOf(raster);
    if (Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT) != 0) {
        std::fprintf(stderr, "quarnel-band-bench: the counting pass failed\n");
        return 1;
    }
    std::vector<uint8_t> expected(params.dstSize);
    params.dstData = expected.data();
    if (Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE) != 0) {
        std::fprintf(stderr, "quarnel-band-bench: the writing pass failed\n");
        return 1;
    }
    expected.resize(params.dstSize);

    const auto encoder = std::make_unique<QuarnelEncoder>();
    std::vector<uint8_t> output(expected.size());
    constexpr size_t kCount = std::size(kSchedules);
    std::vector<double> seconds[kCount];
    for (int round = 0; round <= rounds; ++round) {
        for (size_t s = 0; s < kCount; ++s) {
            if (only >= 0 && s != size_t(only)) {
                continue;
            }
            std::fill(output.begin(), output.end(), 0);
            const double start = Now();
            const uint64_t length = Encode(raster, kSchedules[s], *encoder, output);
            const double elapsed = Now() - start;
            if (length != expected.size() || output != expected) {
                std::fprintf(stderr, "quarnel-band-bench: %s: not Jpeg_EncodeStart's stream\n",
                             kSchedules[s].name);
                return 1;
            }
            if (round > 0) {  // the first round warms the caches and the pages
                seconds[s].push_back(elapsed);
            }
        }
    }
    std::printf("Band schedules, %ux%u 24-bit 4:2:0 q85, CPU level %s, median of %d rounds:\n\n",
                raster.width, raster.height, Quarnel_CpuLevel(), rounds);
    std::printf("| schedule | ms | against one band |\n|---|---:|---:|\n");
    const double base = only >= 0 ? Median(seconds[only]) : Median(seconds[0]);
    for (size_t s = 0; s < kCount; ++s) {
        if (seconds[s].empty()) {
            continue;
        }
        const double median = Median(seconds[s]);
        std::printf("| %s | %.2f | %+.1f %% |\n", kSchedules[s].name, median * 1e3,
                    (median / base - 1) * 100);
    }
    return 0;
}
