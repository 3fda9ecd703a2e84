#include "core/band_encoder.h"

#include <algorithm>
#include <cstring>

#include "context/encode_status.h"
#include "context/request_codes.h"
#include "context/sampling_mode.h"
#include "core/scan.h"
#include "headers/segment_writers.h"
#include "stream/byte_stream.h"

namespace quarnel {

namespace {

// MCUs one counting segment may take: their worst case stays far below the
// counting stream's 32-bit capacity, so a count of any length is a sum of
// segments that cannot fail.
constexpr uint32_t kCountingSegmentMcus = 1u << 20;
static_assert(uint64_t{kCountingSegmentMcus} * kMcuMargin < kCountingCapacity);

// Room one writing segment may take of the caller's: the memory stream's
// positions are 32-bit.
constexpr uint64_t kWritingSegmentRoom = uint64_t{1} << 30;

// A step whose rows could not all lie in one address space: no raster has
// rows 2^47 bytes apart, and below that 65535 rows stay within 2^63.
constexpr uint64_t kMaxStepMagnitude = uint64_t{1} << 47;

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
    sink->size = static_cast<uint32_t>(std::min(size, kWritingSegmentRoom));
    sink->position = 0;
}

// Hands the staged bytes out: copied into the caller's room (writing), or
// only added to the count (counting). True when none is left.
bool HandOutStaged(BandEncoderState* state, RowBand* band) {
    const uint32_t staged = state->stagedEnd - state->stagedStart;
    if (staged == 0) {
        return true;
    }
    uint32_t taken = staged;
    if (!Counting(state)) {
        taken = static_cast<uint32_t>(std::min<size_t>(staged, band->outputSize));
        if (taken == 0) {
            return false;  // no room at all (output may then be null)
        }
        std::memcpy(band->output, state->staging + state->stagedStart, taken);
        band->output = static_cast<uint8_t*>(band->output) + taken;
        band->outputSize -= taken;
    }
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
    state->stagedEnd = state->memorySink.position;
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
// lowest of them.
void SetBandWindow(BandEncoderState* state, const uint8_t* top, int64_t step, uint32_t firstRow,
                   uint32_t rows) {
    const uint64_t span = uint64_t{rows - 1} * (step < 0 ? 0 - static_cast<uint64_t>(step)
                                                         : static_cast<uint64_t>(step));
    const uint8_t* lowest = step < 0 ? top - span : top;
    const uint64_t topOffset = static_cast<uint64_t>(top - lowest);
    const uint64_t firstRowOffset = topOffset - uint64_t{firstRow} * static_cast<uint64_t>(step);
    SetRasterWindow(&state->context, lowest, span + state->rowBytes,
                    static_cast<int64_t>(firstRowOffset), step);
}

// Encodes MCUs up to mcuEnd from the window set, into the caller's room or
// the count. Returns 0 when done, kStatusNeedOutput when the room
// is full first, or a failure.
uint16_t EncodeMcusTo(BandEncoderState* state, RowBand* band, uint32_t mcuEnd) {
    EncoderContext& context = state->context;
    while (context.mcuIndex < mcuEnd) {
        if (Counting(state)) {
            ByteStream* sink = &state->countingSink;
            sink->position = 0;
            sink->size = 0;
            const uint32_t end = std::min(mcuEnd, context.mcuIndex + kCountingSegmentMcus);
            if (!context.encodeMcus(&context, end)) {
                return RefuseScan(state);
            }
            band->produced += sink->position;
            continue;
        }
        if (band->outputSize >= 2 * kMcuMargin) {
            // Straight into the caller's room, until too little is left for an MCU group.
            PointMemorySink(state, static_cast<uint8_t*>(band->output), band->outputSize);
            if (!context.encodeMcus(&context, mcuEnd)) {
                return RefuseScan(state);
            }
            const uint32_t written = state->memorySink.position;
            band->output = static_cast<uint8_t*>(band->output) + written;
            band->outputSize -= written;
            band->produced += written;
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
    while (row.firstRow + rows < context.height) {
        const uint32_t next = std::min<uint32_t>(context.mcuHeight,
                                                 context.height - (row.firstRow + rows));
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
    band->rows = static_cast<const uint8_t*>(band->rows) + static_cast<ptrdiff_t>(rowsDone) * step;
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

// The flushed partial byte and EOI, staged.
void StageEnd(BandEncoderState* state) {
    ByteStream* memory = &state->memorySink;
    if (Counting(state)) {
        memory->bitBuffer = state->countingSink.bitBuffer;
        memory->bitCount = state->countingSink.bitCount;
    }
    StageNext(state);
    state->context.sink = memory;
    // The empty staging buffer holds the byte and EOI: neither can fail.
    memory->flushBits(memory);
    memory->write16(memory, 0xFFD9);
    KeepStaged(state);
    state->finished = true;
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

// What an image is refused with, in Jpeg_EncodeStart's order (its sides,
// quality and sampling, then its format, then the mode), or 0; `stages`
// receives the functions chosen at `level`.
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

}  // namespace

uint64_t BandCarryBytes(const BandImage& image) {
    return McuSizeOf(image.bitsPerPixel, image.sampling).height *
           RowBytes(image.width, image.bitsPerPixel);
}

uint64_t BandEncoderBytes(const BandImage& image) {
    StageFunctions stages;
    if (ImageRefusal(image, CpuLevel::kPortable, stages) != 0) {
        return 0;
    }
    return sizeof(BandEncoderState) + BandCarryBytes(image);
}

uint16_t StartBandEncoder(BandEncoderState* state, uint8_t* carry, const BandImage& image,
                          CpuLevel level) {
    state->magic = kBandEncoderMagic;
    state->carry = carry;
    state->refusal = 0;
    state->finished = false;
    state->status = kStatusBase;
    state->rowsCarried = 0;
    state->stagedStart = 0;
    state->stagedEnd = 0;
    StageFunctions stages;
    if (const uint16_t refusal = ImageRefusal(image, level, stages); refusal != 0) {
        return Refuse(state, refusal);
    }
    const ImageSettings settings = SettingsOf(image);
    state->rowBytes = RowBytes(image.width, image.bitsPerPixel);

    EncoderContext& context = state->context;
    context = {};
    InitMemoryStream(&state->memorySink, state->staging, kStagingSize, &state->status);
    InitCountingStream(&state->countingSink, &state->status);
    context.sink = &state->memorySink;
    context.status = &state->status;
    const uint16_t outputMode = image.mode == kModeWrite ? kOutputModeWrite
                                                                  : kOutputModeCount;
    SetUpContext(&context, settings, outputMode, 0, stages);
    context.resumable = true;
    context.scanTables = state->scanTables;
    // The headers go to the staging buffer, which holds them whole.
    std::memset(state->huffmanTables, 0, sizeof state->huffmanTables);
    std::memset(state->quantTables, 0, sizeof state->quantTables);
    if (!WriteStreamHeaders(&context, state->huffmanTables, state->quantTables) ||
        !WriteSosHeader(&context)) {
        return Refuse(state, state->status);
    }
    StartScanData(&context);
    KeepStaged(state);
    if (outputMode == kOutputModeCount) {
        context.sink = &state->countingSink;
        state->countingSink.setWriteOrder(&state->countingSink, kBigEndian);
    }
    return 0;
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
    EncoderContext context = {};
    context.sink = &counter;
    context.status = &status;
    SetUpContext(&context, SettingsOf(image), kOutputModeCount, 0, stages);
    HuffmanTable huffmanTables[4] = {};
    QuantTable quantTables[2] = {};
    if (!WriteStreamHeaders(&context, huffmanTables, quantTables) || !WriteSosHeader(&context)) {
        return 0;
    }
    StartScanData(&context);
    uint64_t blocksPerMcu = 0;
    for (uint32_t c = 0; c < context.componentCount; ++c) {
        blocksPerMcu += uint64_t{context.components[c].hSampling} * context.components[c].vSampling;
    }
    // The last partial byte, padded with 1-bits, may need a stuffed zero; then EOI.
    constexpr uint64_t kEndBytes = 2 + 2;
    return counter.position + uint64_t{context.mcuCount} * blocksPerMcu * kBlockMaxBytes + kEndBytes;
}

uint16_t EncodeBandRows(BandEncoderState* state, RowBand* band) {
    if (state->refusal != 0) {
        return state->refusal;
    }
    if (const uint16_t refusal = BandRefusal(state, band); refusal != 0) {
        return Refuse(state, refusal);
    }
    EncoderContext& context = state->context;
    for (;;) {
        if (!HandOutStaged(state, band)) {
            return kStatusNeedOutput;
        }
        if (state->finished) {
            return kStatusOk;
        }
        if (context.mcuIndex == context.mcuCount) {
            StageEnd(state);
            continue;
        }
        const McuRowSpan row = CurrentMcuRow(context);
        uint16_t result = 0;
        if (state->rowsCarried == 0 && band->rowCount >= row.rows) {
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

}  // namespace quarnel
