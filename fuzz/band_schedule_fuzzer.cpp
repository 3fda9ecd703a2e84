// Fuzz target: the band interface against Jpeg_EncodeStart under arbitrary
// band and output schedules.
//
// The first input bytes choose the image (width and height 1..96, pixel
// format, order, sampling, quality), the CPU level, the row order in memory
// (top-down or bottom-up, with padding), and a cycle of band heights (0..31
// rows; 0 hands a call no rows) and of output room sizes (0..4095 bytes); the
// rest of the input is pixel data, repeated as needed. Rows and output room
// lie flush against inaccessible pages, so one byte read or written too far
// faults.
//
// For every input the target checks:
// - every call returns NEED_ROWS only with the band's rows all taken, and
//   NEED_OUTPUT only with the room all used, and takes rows top row first;
// - the bytes written, and the sum of `produced`, are Jpeg_EncodeStart's
//   stream for the same pixels, at the same CPU level;
// - counting with the same bands gives that stream's length;
// - after the stream is complete, a further call returns 0 and does nothing;
// - the image cut into segments of MCU rows at input-chosen places, each
//   encoded with the same schedules, joins (and places, segment by segment)
//   into that stream too.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "api/jpeg_encode_start.h"
#include "context/cpu_level.h"
#include "context/encode_status.h"
#include "core/band_encoder.h"
#include "core/segment_join.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "guarded_buffer.h"
#include "quarnel.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

constexpr uint32_t kMaxRoom = 4096;

struct Schedule {
    std::vector<uint32_t> bands;
    std::vector<uint32_t> rooms;
};

// A segment's MCU rows, and the image rows it takes.
struct SegmentRows {
    uint32_t firstMcuRow;
    uint32_t mcuRows;
    uint32_t firstRow;
    uint32_t endRow;
};

// Runs the band encoder over `rows` (top row at `top`, `step` apart) with
// the schedule, for the whole image or for `segment`; returns the bytes
// written (writing) and the sum of `produced`.
uint64_t RunBands(BandEncoderState* state, const BandImage& image, CpuLevel level,
                  const uint8_t* top, ptrdiff_t step, const Schedule& schedule,
                  std::vector<uint8_t>* stream, const SegmentRows* segment = nullptr,
                  uint16_t restart = 0) {
    uint8_t* const buffers = reinterpret_cast<uint8_t*>(state + 1);
    const uint16_t started =
        segment == nullptr ? StartBandEncoder(state, buffers, image, level, restart)
                           : StartBandSegment(state, buffers, image, segment->firstMcuRow,
                                              segment->mcuRows, level, restart);
    FUZZ_CHECK(started == 0, "start refused a valid image");
    const uint32_t endRow = segment == nullptr ? image.height : segment->endRow;
    RowBand band = {};
    band.stride = step;
    uint32_t nextRow = segment == nullptr ? 0 : segment->firstRow;
    size_t bandIndex = 0;
    size_t roomIndex = 0;
    uint32_t idleCalls = 0;
    // Each call's room is the end of this buffer, against an inaccessible page.
    GuardedBuffer output(kMaxRoom, GuardedBuffer::Flush::AgainstEnd);
    for (;;) {
        if (band.rowCount == 0 && nextRow < endRow) {
            const uint32_t count = std::min(schedule.bands[bandIndex++ % schedule.bands.size()],
                                            endRow - nextRow);
            band.rows = top + static_cast<ptrdiff_t>(nextRow) * step;
            band.rowCount = count;
            nextRow += count;
        }
        const uint32_t room = schedule.rooms[roomIndex++ % schedule.rooms.size()];
        uint8_t* const roomStart = output.data() + (kMaxRoom - room);
        band.output = room == 0 ? nullptr : roomStart;
        band.outputSize = room;
        const uint32_t rowsBefore = band.rowCount;
        const uint16_t status = EncodeBandRows(state, &band);
        const size_t used = room - band.outputSize;
        if (image.mode == QUARNEL_MODE_WRITE) {
            stream->insert(stream->end(), roomStart, roomStart + used);
        }
        if (status == QUARNEL_STATUS_OK) {
            FUZZ_CHECK(nextRow == endRow, "complete before the last row was given");
            const uint64_t produced = band.produced;
            FUZZ_CHECK(EncodeBandRows(state, &band) == 0 && band.produced == produced,
                       "a complete stream grew");
            return band.produced;
        }
        FUZZ_CHECK(status == QUARNEL_STATUS_NEED_ROWS || status == QUARNEL_STATUS_NEED_OUTPUT,
                   "status 0x%04x", status);
        if (status == QUARNEL_STATUS_NEED_ROWS) {
            FUZZ_CHECK(band.rowCount == 0, "NEED_ROWS with %u rows left", band.rowCount);
        } else {
            FUZZ_CHECK(image.mode == QUARNEL_MODE_WRITE && band.outputSize == 0,
                       "NEED_OUTPUT with %zu bytes of room left", band.outputSize);
        }
        // A call that neither took rows nor wrote must have had nothing to give.
        if (band.rowCount == rowsBefore && used == 0) {
            FUZZ_CHECK(++idleCalls < 1000, "no progress");
        } else {
            idleCalls = 0;
        }
        if (image.mode == QUARNEL_MODE_COUNT && status == QUARNEL_STATUS_NEED_OUTPUT) {
            return 0;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint32_t width = input.Byte() % 96 + 1;
    const uint32_t height = input.Byte() % 96 + 1;
    static constexpr uint16_t kBitsPerPixel[] = {8, 16, 24, 32};
    const uint16_t bitsPerPixel = kBitsPerPixel[input.Byte() % 4];
    const uint8_t pixelOrder = input.Byte() & 1;
    const uint8_t sampling = input.Byte() % 3;
    const uint8_t quality = input.Byte() % 100 + 1;
    const CpuLevel level = static_cast<CpuLevel>(
        std::min<uint8_t>(input.Byte() % kCpuLevelCount, static_cast<uint8_t>(ActiveCpuLevel())));
    const uint8_t layout = input.Byte();
    const bool bottomUp = layout & 1;
    const uint32_t padding = (layout >> 1) % 8;
    Schedule schedule;
    const uint32_t bandCount = input.Byte() % 6 + 1;
    for (uint32_t k = 0; k < bandCount; ++k) {
        schedule.bands.push_back(input.Byte() % 32);
    }
    if (std::all_of(schedule.bands.begin(), schedule.bands.end(),
                    [](uint32_t rows) { return rows == 0; })) {
        schedule.bands.push_back(1);
    }
    const uint32_t roomCount = input.Byte() % 6 + 1;
    for (uint32_t k = 0; k < roomCount; ++k) {
        schedule.rooms.push_back(input.Uint16() % kMaxRoom);
    }
    if (std::all_of(schedule.rooms.begin(), schedule.rooms.end(),
                    [](uint32_t room) { return room == 0; })) {
        schedule.rooms.push_back(1);
    }
    // Restart markers in one input of four: an interval of 1..8 MCUs, or of 1..3 MCU rows.
    const uint8_t restartChoice = input.Byte();
    const uint32_t cutCount = input.Byte() % 8;
    std::vector<uint32_t> cuts;
    for (uint32_t k = 0; k < cutCount; ++k) {
        cuts.push_back(input.Byte());
    }
    const std::string_view pixels = input.Rest();

    // The image as Jpeg_EncodeStart takes it: bottom-up, rows padded to 4 bytes.
    const uint32_t rowBytes = width * (bitsPerPixel / 8);
    const uint32_t rowStride = (width * bitsPerPixel + 31) / 32 * 4;
    std::vector<uint8_t> raster(size_t{rowStride} * height);
    for (size_t i = 0; i < raster.size(); ++i) {
        raster[i] = pixels.empty() ? static_cast<uint8_t>(i * 37)
                                   : static_cast<uint8_t>(pixels[i % pixels.size()]);
    }
    JpegEncodeParams params = {};
    params.srcData = raster.data();
    params.srcSize = static_cast<uint32_t>(raster.size());
    params.width = width;
    params.height = height;
    params.bitsPerPixel = bitsPerPixel;
    params.quality = quality;
    params.sampling = sampling;
    params.pixelOrder = pixelOrder;
    FUZZ_CHECK(EncodeStartAtLevel(&params, QUARNEL_MODE_COUNT, level) == 0, "count failed");
    std::vector<uint8_t> expected(params.dstSize);
    params.dstData = expected.data();
    FUZZ_CHECK(EncodeStartAtLevel(&params, QUARNEL_MODE_WRITE, level) == 0, "write failed");

    // The same rows for the band interface, in a buffer against a guard page.
    const uint32_t pitch = rowBytes + padding;
    GuardedBuffer rows(size_t{pitch} * (height - 1) + rowBytes, GuardedBuffer::Flush::AgainstEnd);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t slot = bottomUp ? height - 1 - y : y;
        std::memcpy(rows.data() + size_t{slot} * pitch,
                    raster.data() + size_t{height - 1 - y} * rowStride, rowBytes);
    }
    const uint8_t* top = rows.data() + (bottomUp ? size_t{pitch} * (height - 1) : 0);
    const ptrdiff_t step = bottomUp ? -static_cast<ptrdiff_t>(pitch) : pitch;

    BandImage image = {};
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bitsPerPixel;
    image.quality = quality;
    image.sampling = sampling;
    image.pixelOrder = pixelOrder;
    image.mode = QUARNEL_MODE_WRITE;
    // The state and exactly the carry the image needs, against a guard page: a carried row
    // past that room would fault.
    GuardedBuffer memory(BandEncoderBytes(image), GuardedBuffer::Flush::AgainstEnd);
    FUZZ_CHECK(reinterpret_cast<uintptr_t>(memory.data()) % kBandEncoderAlignment == 0,
               "the guarded state is not aligned");
    auto* state = new (memory.data()) BandEncoderState;
    std::vector<uint8_t> stream;
    const uint64_t produced = RunBands(state, image, level, top, step, schedule, &stream);
    FUZZ_CHECK(produced == expected.size(), "produced %llu, expected %zu",
               static_cast<unsigned long long>(produced), expected.size());
    FUZZ_CHECK(stream == expected, "the bands' stream differs from Jpeg_EncodeStart's");

    image.mode = QUARNEL_MODE_COUNT;
    std::vector<uint8_t> unused;
    const uint64_t counted = RunBands(state, image, level, top, step, schedule, &unused);
    FUZZ_CHECK(counted == expected.size(), "counted %llu, expected %zu",
               static_cast<unsigned long long>(counted), expected.size());

    // Segments: MCU rows cut where the input says, each encoded with the schedules, with
    // restart markers when the input asks (cuts then only where an interval starts), against
    // the band encoder's stream of the same settings.
    image.mode = QUARNEL_MODE_WRITE;
    const uint32_t mcuRows = McuRowCount(image);
    const uint32_t mcuHeight = McuRowHeight(image);
    const uint32_t mcuWidth = McuSizeOf(bitsPerPixel, sampling).width;
    const uint32_t mcusPerRow = (width + mcuWidth - 1) / mcuWidth;
    uint16_t restart = 0;
    if (restartChoice % 4 == 1) {
        restart = static_cast<uint16_t>(restartChoice / 4 % 8 + 1);
    } else if (restartChoice % 4 == 2) {
        restart = static_cast<uint16_t>((restartChoice / 4 % 3 + 1) * mcusPerRow);
    }
    std::vector<uint8_t> reference = expected;
    if (restart > 0) {
        reference.clear();
        const Schedule whole = {{height}, {kMaxRoom - 1}};
        RunBands(state, image, level, top, step, whole, &reference, nullptr, restart);
    }
    std::vector<uint32_t> starts = {0};
    for (const uint32_t cut : cuts) {
        if (mcuRows > 1) {
            const uint32_t start = cut % (mcuRows - 1) + 1;
            if (restart == 0 || start * mcusPerRow % restart == 0) starts.push_back(start);
        }
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<std::vector<uint8_t>> bytes(starts.size());
    std::vector<SegmentPiece> pieces(starts.size());
    for (size_t k = 0; k < starts.size(); ++k) {
        const uint32_t end = k + 1 < starts.size() ? starts[k + 1] : mcuRows;
        const SegmentRows rowsOf = {starts[k], end - starts[k],
                                    starts[k] == 0 ? 0 : (starts[k] - 1) * mcuHeight,
                                    std::min(height, end * mcuHeight)};
        const uint64_t stored =
            RunBands(state, image, level, top, step, schedule, &bytes[k], &rowsOf, restart);
        FUZZ_CHECK(stored == bytes[k].size(), "segment %zu stored %zu of %llu bytes", k,
                   bytes[k].size(), static_cast<unsigned long long>(stored));
        pieces[k] = {rowsOf.firstMcuRow, rowsOf.mcuRows, bytes[k].data(), bytes[k].size(),
                     SegmentTail(state), restart};
    }
    const PieceReader readPiece = [](const void* all, uint64_t k) {
        return static_cast<const SegmentPiece*>(all)[k];
    };
    std::vector<uint8_t> joined(static_cast<size_t>(MaxBandStreamSize(image)));
    uint64_t joinedLength = 0;
    FUZZ_CHECK(JoinSegments(image, pieces.data(), readPiece, pieces.size(), joined.data(),
                            joined.size(), &joinedLength) == kStatusBase,
               "the join failed");
    joined.resize(static_cast<size_t>(joinedLength));
    FUZZ_CHECK(joined == reference, "%zu joined segments differ from the one encoder's stream",
               pieces.size());
    std::vector<uint8_t> placed;
    for (size_t k = 0; k < pieces.size(); ++k) {
        std::vector<uint8_t> part(2 * bytes[k].size() + 1024);
        uint64_t partLength = 0;
        FUZZ_CHECK(PlaceSegment(image, pieces.data(), readPiece, pieces.size(), k, part.data(),
                                part.size(), &partLength) == kStatusBase,
                   "placing segment %zu failed", k);
        placed.insert(placed.end(), part.begin(), part.begin() + static_cast<ptrdiff_t>(partLength));
    }
    FUZZ_CHECK(placed == reference, "the placed segments differ from the one encoder's stream");
    return 0;
}
