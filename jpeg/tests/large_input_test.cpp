// Whole calls on rasters of gigabytes. They take a long time, so they form a
// group of their own (ctest label large-input) and run once, at the fastest
// CPU level the machine has: the other test programs show that every level
// gives the same bytes and the same failures.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "quarnel.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

// A read-only raster whose bytes repeat every `period` bytes: one memory file
// of pseudo-random bytes, mapped again and again side by side. A 4 GiB raster
// then takes `period` bytes of memory and no time to fill.
class RepeatingRaster {
public:
    RepeatingRaster(uint64_t size, size_t period, uint64_t seed) {
        mappedSize_ = (size + period - 1) / period * period;
        void* reserved = mmap(nullptr, mappedSize_, PROT_NONE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (reserved == MAP_FAILED) {
            Fail("mmap (reserve)");
        }
        base_ = static_cast<uint8_t*>(reserved);
        const int file = memfd_create("quarnel-raster", MFD_CLOEXEC);
        if (file < 0 || ftruncate(file, static_cast<off_t>(period)) != 0) {
            Fail("memfd_create");
        }
        void* fill = mmap(nullptr, period, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        if (fill == MAP_FAILED) {
            Fail("mmap (fill)");
        }
        // xorshift64*: bytes with no structure that the transform could exploit.
        uint64_t state = seed;
        for (size_t i = 0; i < period; i += 8) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            const uint64_t word = state * 0x2545F4914F6CDD1Dull;
            std::memcpy(static_cast<uint8_t*>(fill) + i, &word, 8);
        }
        munmap(fill, period);
        for (uint64_t offset = 0; offset < mappedSize_; offset += period) {
            if (mmap(base_ + offset, period, PROT_READ, MAP_SHARED | MAP_FIXED, file, 0) ==
                MAP_FAILED) {
                Fail("mmap (repeat)");
            }
        }
        close(file);
    }
    ~RepeatingRaster() { munmap(base_, mappedSize_); }
    RepeatingRaster(const RepeatingRaster&) = delete;
    RepeatingRaster& operator=(const RepeatingRaster&) = delete;

    const uint8_t* data() const { return base_; }

private:
    uint8_t* base_ = nullptr;
    uint64_t mappedSize_ = 0;
};

// Regression: a counting pass whose stream is longer than 0xFFFFFFFF bytes
// stopped counting at 0xFFFFFFFF and returned success with that as the
// length. A 65535 x 65535 grey raster of pseudo-random bytes at quality 100
// gives a stream of about 8 GiB; the count must fail in the scan, with dstSize 0.
TEST(LargeInput, CountingPassLongerThanA32BitLengthFails) {
    constexpr uint32_t kSide = 65535;
    constexpr uint32_t kStride = 65536;  // 65535 grey bytes padded to 4
    constexpr uint32_t kPeriodRows = 1024;
    const RepeatingRaster raster(uint64_t{kStride} * kSide, size_t{kStride} * kPeriodRows,
                                 0x9E3779B97F4A7C15ull);

    JpegEncodeParams params = {};
    params.srcData = raster.data();
    params.srcSize = kStride * kSide;
    params.width = kSide;
    params.height = kSide;
    params.bitsPerPixel = 8;
    params.quality = 100;
    params.sampling = QUARNEL_SAMPLING_H2V2;

    // The stream really is longer than 4 GiB: one period of rows alone codes
    // to more than a 63rd of the 32-bit range, and the image holds 63 whole periods.
    JpegEncodeParams period = params;
    period.height = kPeriodRows;
    period.srcSize = kStride * kPeriodRows;
    ASSERT_EQ(Jpeg_EncodeStart(&period, QUARNEL_MODE_COUNT), 0);
    const uint64_t periodScan = period.dstSize - 326;  // header and EOI
    ASSERT_GT(periodScan * (kSide / kPeriodRows), uint64_t{UINT32_MAX});

    params.dstData = nullptr;
    params.dstSize = 0xDEADBEEF;
    EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT), 0x2085);
    EXPECT_EQ(params.dstSize, 0u);
}

// The band interface's sizes are 64-bit: a raster of more than 4 GiB, given
// as one band of bottom-up rows (64-bit offsets throughout), counts to a
// stream of about 8 GiB; the same rows in bands of 16 (small offsets) write
// a stream of that length, ending with EOI.
TEST(LargeInput, BandInterfaceTakesARasterAndGivesAStreamPastFourGiB) {
    constexpr uint32_t kSide = 65535;
    constexpr uint32_t kStride = 70000;  // 65535 grey bytes and padding: 4.6 GB in all
    constexpr uint32_t kPeriodRows = 1024;
    const RepeatingRaster raster(uint64_t{kStride} * kSide, size_t{kStride} * kPeriodRows,
                                 0x2545F4914F6CDD1Dull);
    ASSERT_GT(uint64_t{kStride} * kSide, uint64_t{UINT32_MAX});
    const uint8_t* top = raster.data() + uint64_t{kStride} * (kSide - 1);
    const ptrdiff_t step = -static_cast<ptrdiff_t>(kStride);

    QuarnelImage image = {};
    image.width = kSide;
    image.height = kSide;
    image.bitsPerPixel = 8;
    image.quality = 100;
    auto encoder = std::make_unique<QuarnelEncoder>();

    image.mode = QUARNEL_MODE_COUNT;
    ASSERT_EQ(Quarnel_StartEncoder(encoder.get(), &image), 0);
    QuarnelBand band = {top, step, kSide, 0, nullptr, 0, 0};
    ASSERT_EQ(Quarnel_EncodeRows(encoder.get(), &band), QUARNEL_STATUS_OK);
    const uint64_t counted = band.produced;
    EXPECT_GT(counted, uint64_t{UINT32_MAX});

    image.mode = QUARNEL_MODE_WRITE;
    ASSERT_EQ(Quarnel_StartEncoder(encoder.get(), &image), 0);
    std::vector<uint8_t> room(1 << 20);
    band = {nullptr, step, 0, 0, room.data(), room.size(), 0};
    uint32_t nextRow = 0;
    uint8_t last[2] = {};
    uint16_t status = 0;
    do {
        if (band.rowCount == 0 && nextRow < kSide) {
            band.rows = top + static_cast<ptrdiff_t>(nextRow) * step;
            band.rowCount = nextRow + 16 <= kSide ? 16 : kSide - nextRow;
            nextRow += band.rowCount;
        }
        status = Quarnel_EncodeRows(encoder.get(), &band);
        const size_t used = room.size() - band.outputSize;
        if (used >= 2) {
            std::memcpy(last, room.data() + used - 2, 2);
        } else if (used == 1) {
            last[0] = last[1];
            last[1] = room[0];
        }
        band.output = room.data();
        band.outputSize = room.size();
    } while (status == QUARNEL_STATUS_NEED_OUTPUT || status == QUARNEL_STATUS_NEED_ROWS);
    ASSERT_EQ(status, QUARNEL_STATUS_OK);
    EXPECT_EQ(band.produced, counted);
    EXPECT_EQ(last[0], 0xFF);
    EXPECT_EQ(last[1], 0xD9);
}

}  // namespace
