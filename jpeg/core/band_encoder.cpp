#include "core/band_encoder.h"

#include <algorithm>
#include <cstring>

#include "context/encode_status.h"
#include "context/request_codes.h"
#include "context/sampling_mode.h"
#include "core/scan.h"
#include "stream/byte_stream.h"

namespace quarnel {

namespace {

// A step whose rows could not all lie in one address space: no raster has
// rows 2^47 bytes apart, and below that 65535 rows stay within 2^63.
constexpr uint64_t kMaxStepMagnitude = uint64_t{1} << 47;

// A band encoder's count has no capacity of its own: its length is 64-bit.
constexpr uint64_t kUnlimitedCount = UINT64_MAX;

uint16_t Refuse(BandEncoderState* state, uint16_t status) {
    state->refusal = status;
    return status;
}

bool Counting(const BandEncoderState* state) {
    return (state->context.outputMode & 1) == 0;
}

// Points the memory sink at `size` bytes of room at `data`, keeping its
// partial byte.
void PointMemorySink(BandEncoderState* state, uint8_t* data, uint64_t size) {
    ByteStream* sink = &state->memorySink;
    sink->data = data;
    sink->size = size;
    sink->position = 0;
}

// Hands out what the encoder holds for the caller: the staged bytes, copied
// into the caller's room (writing), or what the count grew by since the last
// report (counting). True when nothing is left.
bool HandOutStaged(BandEncoderState* state, RowBand* band) {
    if (Counting(state)) {
        band->produced += state->countingSink.position - state->reported;
        state->reported = state->countingSink.position;
        return true;
    }
    const uint32_t staged = state->stagedEnd - state->stagedStart;
    if (staged == 0) {
        return true;
    }
    const uint32_t taken = static_cast<uint32_t>(std::min<size_t>(staged, band->outputSize));
    if (taken == 0) {
        return false;  // no room at all (output may then be null)
    }
    std::memcpy(band->output, state->staging + state->stagedStart, taken);
    band->output = static_cast<uint8_t*>(band->output) + taken;
    band->outputSize -= taken;
    band->produced += taken;
    state->stagedStart += taken;
    return state->stagedStart == state->stagedEnd;
}

// The staging buffer, empty, as the memory sink.
void StageNext(BandEncoderState* state) {
    state->stagedStart = 0;
    state->stagedEnd = 0;
    PointMemorySink(state, state->staging, kStagingSize);
}

void KeepStaged(BandEncoderState* state) {
    state->stagedEnd = static_cast<uint32_t>(state->memorySink.position);
}

// The memory sink over the caller's room, for what the encoder writes there
// itself.
void PointAtRoom(BandEncoderState* state, const RowBand* band) {
    PointMemorySink(state, static_cast<uint8_t*>(band->output), band->outputSize);
}

// The room the memory sink took, out of the band's.
void TakeRoom(BandEncoderState* state, RowBand* band) {
    // A failing block coder leaves position past the room it was given.
    const uint64_t written = std::min(state->memorySink.position, state->memorySink.size);
    band->output = static_cast<uint8_t*>(band->output) + written;
    band->outputSize -= written;
    band->produced += written;
}

// The MCU row that holds the next MCU: its first MCU, its first image row
// and the image rows it has.
struct McuRowSpan {
    uint32_t firstMcu;
    uint32_t firstRow;
    uint32_t rows;
};

McuRowSpan CurrentMcuRow(const EncoderContext& context) {
    const uint32_t mcuRow = McuRowOf(&context, context.mcuIndex);
    const uint32_t firstRow = mcuRow * context.mcuHeight;
    return {mcuRow * context.mcusPerRow, firstRow,
            std::min<uint32_t>(context.mcuHeight, context.height - firstRow)};
}

// The scan failed inside the MCU loop: the encoder refuses from now on.
uint16_t RefuseScan(BandEncoderState* state) {
    return Refuse(state, kStatusBase | kStageScan | state->status);
}

// The window over `rows` image rows from `firstRow`, the first at `top`, each
// next `step` bytes further, `rowBytes` bytes each. The window starts at the
// lowest of them and ends before rasterEnd.
void SetBandWindow(BandEncoderState* state, const uint8_t* top, int64_t step, uint32_t firstRow,
                   uint32_t rows) {
    // In addresses, not pointers: a whole stream's short or null raster may
    // put rows where there is no memory, which the fetch then does not read.
    const uint64_t span = uint64_t{rows - 1} * (step < 0 ? 0 - static_cast<uint64_t>(step)
                                                         : static_cast<uint64_t>(step));
    const uintptr_t topAddress = reinterpret_cast<uintptr_t>(top);
    const uintptr_t lowest = step < 0 ? topAddress - span : topAddress;
    const uint64_t topOffset = topAddress - lowest;
    const uint64_t firstRowOffset = topOffset - uint64_t{firstRow} * static_cast<uint64_t>(step);
    const uint64_t bounded = lowest <= state->rasterEnd ? state->rasterEnd - lowest : 0;
    SetRasterWindow(&state->context, reinterpret_cast<const uint8_t*>(lowest),
                    std::min(span + state->rowBytes, bounded),
                    static_cast<int64_t>(firstRowOffset), step);
}

// Codes the segment's prime MCU into nothing, for the DC predictors it
// leaves: each component's the DC of its last block there.
uint16_t PrimePredictors(BandEncoderState* state) {
    EncoderContext& context = state->context;
    uint16_t discarded = kStatusBase;
    ByteStream nothing;
    InitCountingStream(&nothing, &discarded);
    nothing.capacity = kUnlimitedCount;
    ByteStream* sink = context.sink;
    const uint16_t outputMode = context.outputMode;
    context.sink = &nothing;
    context.outputMode = kOutputModeCount;
    const int coded = context.encodeMcus(&context, context.mcuIndex + 1);
    context.sink = sink;
    context.outputMode = outputMode;
    state->primeMcu = kNoPrimeMcu;
    return coded ? 0 : RefuseScan(state);
}

// Encodes MCUs up to mcuEnd from the window set, into the caller's room or
// the count. Returns 0 when done, kStatusNeedOutput when the room
// is full first, or a failure.
uint16_t EncodeMcusTo(BandEncoderState* state, RowBand* band, uint32_t mcuEnd) {
    EncoderContext& context = state->context;
    while (context.mcuIndex < mcuEnd) {
        if (context.mcuIndex == state->primeMcu) {
            if (const uint16_t failure = PrimePredictors(state); failure != 0) {
                return failure;
            }
            continue;
        }
        if (Counting(state)) {
            if (!context.encodeMcus(&context, mcuEnd)) {
                return RefuseScan(state);
            }
            HandOutStaged(state, band);
            continue;
        }
        if (state->wholeOutput || band->outputSize >= 2 * kMcuMargin) {
            // Straight into the caller's room: until too little is left for an
            // MCU group, or, for a whole stream, to the end or the failure.
            PointAtRoom(state, band);
            const int encoded = context.encodeMcus(&context, mcuEnd);
            TakeRoom(state, band);
            if (!encoded) {
                return RefuseScan(state);
            }
            continue;
        }
        // Little room: the next MCUs go to the staging buffer, as many as the loop fits in
        // it before its room runs short, and out as far as they fit the caller's.
        StageNext(state);
        if (!context.encodeMcus(&context, mcuEnd)) {
            return RefuseScan(state);
        }
        KeepStaged(state);
        if (!HandOutStaged(state, band)) {
            return kStatusNeedOutput;
        }
    }
    return 0;
}

// Encodes the rest of the current MCU row and of every whole MCU row after it
// that the band holds, straight from the band. Rows are taken from the band
// only with their whole MCU row encoded.
uint16_t EncodeFromBand(BandEncoderState* state, RowBand* band) {
    EncoderContext& context = state->context;
    const McuRowSpan row = CurrentMcuRow(context);
    // Whole MCU rows in the band; the image's last may be short.
    uint32_t rows = row.rows;
    uint32_t mcuRows = 1;
    while (row.firstRow + rows < state->endRow) {
        const uint32_t next = std::min<uint32_t>(context.mcuHeight,
                                                 state->endRow - (row.firstRow + rows));
        if (rows + next > band->rowCount) {
            break;
        }
        rows += next;
        ++mcuRows;
    }
    const int64_t step = static_cast<int64_t>(band->stride);
    SetBandWindow(state, static_cast<const uint8_t*>(band->rows), step, row.firstRow, rows);
    const uint32_t mcuEnd = row.firstMcu + mcuRows * context.mcusPerRow;
    const uint16_t result = EncodeMcusTo(state, band, mcuEnd);
    // The rows of the MCU rows now done leave the band.
    const uint32_t rowsDone = std::min(rows, McuRowOf(&context, context.mcuIndex) *
                                                     context.mcuHeight - row.firstRow);
    // In addresses: past a whole stream's last row there may be no memory.
    band->rows = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(band->rows) +
                                               uint64_t{rowsDone} * static_cast<uint64_t>(step));
    band->rowCount -= rowsDone;
    return result;
}

// Copies rows from the band into the carry until it holds the current MCU row.
void CarryRows(BandEncoderState* state, RowBand* band, const McuRowSpan& row) {
    const uint32_t count = std::min(row.rows - state->rowsCarried, band->rowCount);
    const uint8_t* source = static_cast<const uint8_t*>(band->rows);
    for (uint32_t k = 0; k < count; ++k) {
        std::memcpy(state->carry + uint64_t{state->rowsCarried + k} * state->rowBytes, source,
                    state->rowBytes);
        source += band->stride;
    }
    band->rows = source;
    band->rowCount -= count;
    state->rowsCarried += count;
}

// The carried MCU row, encoded from the carry.
uint16_t EncodeFromCarry(BandEncoderState* state, RowBand* band, const McuRowSpan& row) {
    EncoderContext& context = state->context;
    SetBandWindow(state, state->carry, static_cast<int64_t>(state->rowBytes), row.firstRow,
                  row.rows);
    const uint32_t mcuEnd = row.firstMcu + context.mcusPerRow;
    const uint16_t result = EncodeMcusTo(state, band, mcuEnd);
    if (context.mcuIndex == mcuEnd) {
        state->rowsCarried = 0;
    }
    return result;
}

// The flushed partial byte and EOI: counted, staged (where neither can
// fail), or, for a whole stream, written into the caller's room, where the
// byte fails as part of the scan and EOI on its own.
uint16_t FinishStream(BandEncoderState* state, RowBand* band) {
    ByteStream* sink = &state->countingSink;
    if (!Counting(state)) {
        sink = &state->memorySink;
        if (state->wholeOutput) {
            PointAtRoom(state, band);
        } else {
            StageNext(state);
        }
    }
    state->context.sink = sink;
    const int flushed = sink->flushBits(sink);
    const int ended = flushed && sink->write16(sink, 0xFFD9);
    if (!Counting(state)) {
        if (state->wholeOutput) {
            TakeRoom(state, band);
        } else {
            KeepStaged(state);
        }
    }
    if (!flushed) {
        return RefuseScan(state);
    }
    if (!ended) {
        return Refuse(state, state->status);
    }
    state->finished = true;
    return 0;
}

// 0 for a band the encoder can take, else the code of what is wrong with it.
uint16_t BandRefusal(const BandEncoderState* state, const RowBand* band) {
    if (band == nullptr) {
        return kStatusNoBand;
    }
    if (band->rowCount > 0 && band->rows == nullptr) {
        return kStatusNoRows;
    }
    const uint64_t step = static_cast<uint64_t>(band->stride);
    if (band->stride < 0 ? 0 - step >= kMaxStepMagnitude : step >= kMaxStepMagnitude) {
        return kStatusBadStride;
    }
    if (!Counting(state) && band->output == nullptr && band->outputSize > 0) {
        return kStatusNoOutput;
    }
    return 0;
}

}  // namespace

namespace {

ImageSettings SettingsOf(const BandImage& image) {
    return {image.width, image.height, image.bitsPerPixel, image.quality, image.sampling};
}

// BandImageRefusal, with `stages` receiving the functions chosen at `level`.
uint16_t ImageRefusal(const BandImage& image, CpuLevel level, StageFunctions& stages) {
    if (const uint16_t refusal = CheckImageSettings(SettingsOf(image)); refusal != 0) {
        return refusal;
    }
    stages = ChooseStageFunctions(level, image.bitsPerPixel, image.pixelOrder, image.sampling);
    if (stages.fetchMcu == nullptr) {
        return kStatusBadBitsPerPixel;
    }
    if (image.mode != kModeCount && image.mode != kModeWrite) {
        return kStatusBadParameter;
    }
    return 0;
}

// Where a stream's headers go first and how much its count may hold.
struct StreamStart {
    uint8_t* room;       // writing: the staging buffer, or a whole stream's output
    uint64_t roomSize;   // its bytes
    uint64_t countCapacity;  // counting: the most the count may reach
    unsigned char* scanTables;  // EncoderContext::scanTables
    bool wholeOutput;
    uintptr_t rasterEnd;
    uint16_t restartInterval;  // MCUs between restart markers; 0: none
};

// Sets the state up for the image and writes (or counts) the headers and
// the SOS header; 0, or the refusal every later call returns.
uint16_t StartStream(BandEncoderState* state, const BandImage& image, CpuLevel level,
                     const StreamStart& start) {
    state->magic = kBandEncoderMagic;
    state->refusal = 0;
    state->finished = false;
    state->wholeOutput = start.wholeOutput;
    state->segment = false;
    state->status = kStatusBase;
    state->rasterEnd = start.rasterEnd;
    state->rowsCarried = 0;
    state->stagedStart = 0;
    state->stagedEnd = 0;
    state->reported = 0;
    StageFunctions stages;
    if (const uint16_t refusal = ImageRefusal(image, level, stages); refusal != 0) {
        return Refuse(state, refusal);
    }
    state->rowBytes = RowBytes(image.width, image.bitsPerPixel);

    EncoderContext& context = state->context;
    context = {};
    const bool writing = image.mode == kModeWrite;
    InitMemoryStream(&state->memorySink, start.room, start.roomSize, &state->status);
    InitCountingStream(&state->countingSink, &state->status);
    state->countingSink.capacity = start.countCapacity;
    context.sink = writing ? &state->memorySink : &state->countingSink;
    context.status = &state->status;
    SetUpContext(&context, SettingsOf(image), writing ? kOutputModeWrite : kOutputModeCount,
                 start.restartInterval, stages);
    // A band's writing loop stops where the room runs short and goes on in the next;
    // a whole stream's runs on into the block coder and fails where the room ends.
    context.resumable = !start.wholeOutput;
    context.scanTables = start.scanTables;
    std::memset(state->huffmanTables, 0, sizeof state->huffmanTables);
    std::memset(state->quantTables, 0, sizeof state->quantTables);
    if (!WriteStreamHeaders(&context, state->huffmanTables, state->quantTables)) {
        return Refuse(state, state->status);
    }
    StartScanData(&context);
    state->firstMcuRow = 0;
    state->mcuEnd = context.mcuCount;
    state->endRow = context.height;
    state->primeMcu = kNoPrimeMcu;
    if (writing && !start.wholeOutput) {
        KeepStaged(state);
    }
    return 0;
}

// Takes rows from the band and stores or counts the stream as far as they
// and the room go: the loop of EncodeBandRows behind its checks.
uint16_t EncodeRows(BandEncoderState* state, RowBand* band) {
    EncoderContext& context = state->context;
    for (;;) {
        if (!HandOutStaged(state, band)) {
            return kStatusNeedOutput;
        }
        if (state->finished) {
            return kStatusOk;
        }
        uint16_t result = 0;
        if (context.mcuIndex == state->mcuEnd) {
            if (state->segment) {
                state->finished = true;  // its last bits stay for the join
                continue;
            }
            result = FinishStream(state, band);
        } else if (const McuRowSpan row = CurrentMcuRow(context);
                   state->rowsCarried == 0 && band->rowCount >= row.rows) {
            result = EncodeFromBand(state, band);
        } else {
            CarryRows(state, band, row);
            if (state->rowsCarried < row.rows) {
                return kStatusNeedRows;
            }
            result = EncodeFromCarry(state, band, row);
        }
        if (result != 0) {
            return result;
        }
    }
}

}  // namespace

uint16_t BandImageRefusal(const BandImage& image) {
    StageFunctions stages;
    return ImageRefusal(image, CpuLevel::kPortable, stages);
}

uint64_t BandCarryBytes(const BandImage& image) {
    return McuSizeOf(image.bitsPerPixel, image.sampling).height *
           RowBytes(image.width, image.bitsPerPixel);
}

uint64_t BandEncoderBytes(const BandImage& image) {
    if (BandImageRefusal(image) != 0) {
        return 0;
    }
    return sizeof(BandEncoderState) + sizeof(BandBuffers) + BandCarryBytes(image);
}

uint16_t StartBandEncoder(BandEncoderState* state, uint8_t* buffers, const BandImage& image,
                          CpuLevel level, uint16_t restartInterval) {
    auto* own = reinterpret_cast<BandBuffers*>(buffers);
    state->staging = own->staging;
    state->carry = buffers + sizeof(BandBuffers);
    return StartStream(state, image, level,
                       {own->staging, kStagingSize, kUnlimitedCount, own->scanTables, false,
                        UINTPTR_MAX, restartInterval});
}

uint32_t McuRowHeight(const BandImage& image) {
    if (BandImageRefusal(image) != 0) {
        return 0;
    }
    return McuSizeOf(image.bitsPerPixel, image.sampling).height;
}

uint32_t McuRowCount(const BandImage& image) {
    const uint32_t height = McuRowHeight(image);
    return height == 0 ? 0 : (image.height + height - 1) / height;
}

uint16_t StartBandSegment(BandEncoderState* state, uint8_t* buffers, const BandImage& image,
                          uint32_t firstMcuRow, uint32_t mcuRows, CpuLevel level,
                          uint16_t restartInterval) {
    if (const uint16_t refusal = StartBandEncoder(state, buffers, image, level, restartInterval);
        refusal != 0) {
        return refusal;
    }
    EncoderContext& context = state->context;
    const uint32_t rowCount = McuRowCount(image);
    if (mcuRows == 0 || firstMcuRow >= rowCount || mcuRows > rowCount - firstMcuRow) {
        return Refuse(state, kStatusSegmentRange);
    }
    // With restart markers a segment is whole intervals: it starts where one starts and ends
    // where one ends (or with the image), so that its bytes start on a byte boundary.
    const uint32_t firstMcu = firstMcuRow * context.mcusPerRow;
    const uint32_t endMcu = (firstMcuRow + mcuRows) * context.mcusPerRow;
    if (restartInterval > 0 && (firstMcu % restartInterval != 0 ||
                                (endMcu != context.mcuCount && endMcu % restartInterval != 0))) {
        return Refuse(state, kStatusSegmentRange);
    }
    // The headers the start wrote are the join's to write: none is handed out.
    state->segment = true;
    state->stagedStart = 0;
    state->stagedEnd = 0;
    state->reported = state->countingSink.position;
    state->firstMcuRow = firstMcuRow;
    const uint32_t endMcuRow = firstMcuRow + mcuRows;
    state->mcuEnd = endMcuRow * context.mcusPerRow;
    state->endRow = std::min<uint32_t>(context.height, endMcuRow * context.mcuHeight);
    context.mcuIndex = firstMcuRow * context.mcusPerRow;
    if (firstMcuRow > 0) {
        // The rows start with the MCU row above, whose last MCU gives the predictors.
        state->primeMcu = --context.mcuIndex;
    }
    return 0;
}

uint16_t RestartIntervalOf(const BandEncoderState* state) {
    return state->context.restartInterval;
}

SegmentTailBits SegmentTail(const BandEncoderState* state) {
    const ByteStream& sink = Counting(state) ? state->countingSink : state->memorySink;
    return {static_cast<uint8_t>(sink.bitBuffer), static_cast<uint8_t>(sink.bitCount)};
}

uint16_t RefuseBandEncoder(BandEncoderState* state, uint16_t status) {
    state->magic = kBandEncoderMagic;
    return Refuse(state, status);
}

uint16_t EncodeWholeStream(const BandImage& image, CpuLevel level, const uint8_t* raster,
                           uint64_t rasterSize, uint8_t* output, uint64_t room, uint64_t* length) {
    *length = 0;
    BandEncoderState state;
    state.staging = nullptr;
    state.carry = nullptr;
    const bool writing = image.mode == kModeWrite;
    const uintptr_t rasterStart = reinterpret_cast<uintptr_t>(raster);
    const StreamStart start = {writing ? output : nullptr, writing ? room : 0,
                               writing ? kUnlimitedCount : room, nullptr, true,
                               rasterStart + rasterSize, 0};
    if (const uint16_t refusal = StartStream(&state, image, level, start); refusal != 0) {
        return refusal;
    }
    // The raster as one band: its top row is the last in memory, each next a row lower.
    const int64_t stride = BottomUpRowStride(image.width, image.bitsPerPixel);
    const uintptr_t top = rasterStart + (uint64_t{image.height} - 1) * static_cast<uint64_t>(stride);
    RowBand band = {reinterpret_cast<const void*>(top), static_cast<ptrdiff_t>(-stride),
                    image.height, output, writing ? room : 0, 0};
    if (writing) {
        TakeRoom(&state, &band);  // the headers, written at the start
    }
    const uint16_t status = EncodeRows(&state, &band);
    if (status != kStatusOk) {
        return status;
    }
    *length = band.produced;
    return kStatusBase;
}

uint64_t MaxBandStreamSize(const BandImage& image) {
    // The mode is not read: any valid one will do for the check.
    BandImage counted = image;
    counted.mode = kModeCount;
    StageFunctions stages;
    if (ImageRefusal(counted, CpuLevel::kPortable, stages) != 0) {
        return 0;
    }
    // The headers' exact length, counted by the writers themselves.
    uint16_t status = kStatusBase;
    ByteStream counter;
    InitCountingStream(&counter, &status);
    if (!WriteHeadersOf(SettingsOf(image), 0, &counter)) {
        return 0;
    }
    // MCUs of the image's grid and blocks of an MCU: all luma blocks, and one Cb and one Cr.
    const McuSize mcu = McuSizeOf(image.bitsPerPixel, image.sampling);
    const uint64_t mcus = uint64_t{(image.width + mcu.width - 1) / mcu.width} *
                          ((image.height + mcu.height - 1) / mcu.height);
    const uint64_t blocksPerMcu =
        image.bitsPerPixel == 8 ? 1 : uint64_t{mcu.width / 8u} * (mcu.height / 8u) + 2;
    // The last partial byte, padded with 1-bits, may need a stuffed zero; then EOI. Restart
    // markers, at any interval, add DRI and at most such a byte and a marker after each MCU.
    constexpr uint64_t kEndBytes = 2 + 2;
    constexpr uint64_t kDriBytes = 6;
    return counter.position + mcus * blocksPerMcu * kBlockMaxBytes + kEndBytes + kDriBytes +
           (mcus - 1) * kEndBytes;
}

uint16_t EncodeBandRows(BandEncoderState* state, RowBand* band) {
    if (state->refusal != 0) {
        return state->refusal;
    }
    if (const uint16_t refusal = BandRefusal(state, band); refusal != 0) {
        return Refuse(state, refusal);
    }
    return EncodeRows(state, band);
}

}  // namespace quarnel
