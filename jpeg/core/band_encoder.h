// The band encoder, the library's one stream driver: the stream of one image
// from rows given in bands of any size, top row first, each band a top row
// and a signed step, into output room given piece by piece. It keeps the MCU
// loop's state between calls (the predictors, the partial byte, the next
// MCU), the rows of an MCU row that a band ended inside, and the bytes that
// did not fit the caller's room, all in the caller's memory.
//
// Jpeg_EncodeStart runs on it too, as a whole stream: its raster is one band
// (bottom-up: the top row last in memory, a negative step) and its buffer the
// only room there is, so that a stream which does not fit fails in the stage
// where the room ends, with the bytes before it in the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context/cpu_level.h"
#include "context/encoder_context.h"
#include "core/image_setup.h"
#include "core/mcu_margin.h"
#include "stream/byte_stream.h"

namespace quarnel {

// The image of a band encoder, with the meanings of QuarnelImage's fields.
struct BandImage {
    uint32_t width;
    uint32_t height;
    uint16_t bitsPerPixel;
    uint8_t quality;
    uint8_t sampling;
    uint8_t pixelOrder;
    uint8_t mode;  // kModeCount or kModeWrite
};

// One call's rows and output room, with the meanings of QuarnelBand's fields:
// the call advances rows and output, lowers rowCount and outputSize, and adds
// what it stored or counted to produced.
struct RowBand {
    const void* rows;
    ptrdiff_t stride;
    uint32_t rowCount;
    void* output;
    size_t outputSize;
    uint64_t produced;
};

// Rows an MCU row has at most, and bytes a row has at most (65535 32-bit pixels).
inline constexpr uint32_t kMaxMcuRows = 16;
inline constexpr uint64_t kMaxRowBytes = 65535u * 4u;
// Room for the headers (about 600 bytes) and for a group of two MCUs, which
// is the most the MCU loop encodes without testing the room.
inline constexpr uint32_t kStagingSize = 8192;
static_assert(kStagingSize >= 2 * kMcuMargin);

struct BandEncoderState {
    uint64_t magic;     // kBandEncoderMagic once started
    uint16_t refusal;   // 0, or the failure every call returns
    bool finished;      // EOI is in the staging buffer or already out
    // A whole stream (Jpeg_EncodeStart): the room of the one call is all the
    // output, the MCU loop writes straight into it and fails where it ends.
    bool wholeOutput;
    // A segment: MCU rows [first, end) of an image, without headers or EOI;
    // it ends with its last partial byte kept (SegmentTail), for the join.
    bool segment;
    uint16_t status;    // the stage functions' status word
    uint64_t rowBytes;  // bytes of one row's pixels
    // The fetch reads nothing at or past this address: the end of a whole
    // stream's raster, or UINTPTR_MAX for bands, whose rows are whole.
    uintptr_t rasterEnd;
    uint32_t rowsCarried;  // rows of the current MCU row held in `carry`, from its first
    uint32_t stagedStart;  // staging bytes [stagedStart, stagedEnd) are not out yet
    uint32_t stagedEnd;
    uint64_t reported;     // counting: bytes of the count already added to produced
    uint32_t firstMcuRow;  // a segment's first MCU row (0 for a whole image)
    uint32_t mcuEnd;       // the MCU after the encoder's last: the image's count, or a segment's end
    uint32_t endRow;       // the image row after the rows of the encoder's last MCU row
    // A segment's MCU that is coded only for the DC predictors it leaves (the
    // last of the MCU row above the segment's first), or kNoPrimeMcu.
    uint32_t primeMcu;
    EncoderContext context;
    // The one output cursor: the memory sink (over the staging buffer or the
    // caller's room) of a writing encoder, the counting sink of a counting one.
    ByteStream memorySink;
    ByteStream countingSink;
    HuffmanTable huffmanTables[4];
    QuantTable quantTables[2];
    // In the caller's memory after the state (BandBuffers); null for a whole
    // stream, which neither stages bytes nor carries rows, and whose MCU loop,
    // entered once, keeps its scan tables on its own stack.
    uint8_t* staging;  // kStagingSize bytes
    // The rows of an MCU row that a band ended inside: room for the image's
    // MCU height of rows (BandCarryBytes).
    uint8_t* carry;
};

// What a band encoder keeps in the caller's memory after its state: the
// staging buffer, the MCU loop's scan tables (EncoderContext::scanTables)
// and then the carry.
struct BandBuffers {
    uint8_t staging[kStagingSize];
    unsigned char scanTables[kScanTablesBytes + kScanTablesAlignment];
};

inline constexpr uint64_t kBandEncoderMagic = 0x51524E4C42414E44ull;
inline constexpr uint32_t kNoPrimeMcu = UINT32_MAX;

// The memory a state needs, and its alignment: the state, its buffers, then its carry.
inline constexpr size_t kBandEncoderAlignment = alignof(uint64_t);
static_assert(alignof(BandEncoderState) <= kBandEncoderAlignment);
static_assert(sizeof(BandEncoderState) % kBandEncoderAlignment == 0);
static_assert(sizeof(BandBuffers) % kBandEncoderAlignment == 0);
// The most memory an encoder needs: the state, its buffers and 16 rows of
// 65535 4-byte pixels.
inline constexpr uint64_t kLargestBandEncoderBytes =
    sizeof(BandEncoderState) + sizeof(BandBuffers) + kMaxMcuRows * kMaxRowBytes;

// The bytes of carry an image needs: its MCU height of rows (16 for 4:2:0 colour, else 8).
uint64_t BandCarryBytes(const BandImage& image);

// Quarnel_EncoderSize: the state, its buffers and the carry, or 0 for
// settings StartBandEncoder refuses.
uint64_t BandEncoderBytes(const BandImage& image);

// What an image is refused with, in Jpeg_EncodeStart's order (its sides,
// quality and sampling, then its format, then the mode), or 0.
uint16_t BandImageRefusal(const BandImage& image);

// Quarnel_StartEncoder at a given CPU level, which must not exceed
// DetectedCpuLevel(): the export passes ActiveCpuLevel(). `buffers` is the
// caller's memory after the state: a BandBuffers and then at least
// BandCarryBytes(image) bytes.
// `restartInterval` MCUs between restart markers (DRI and RSTn, the predictors reset at
// each); 0 for none.
uint16_t StartBandEncoder(BandEncoderState* state, uint8_t* buffers, const BandImage& image,
                          CpuLevel level, uint16_t restartInterval = 0);

// A segment of the image: Quarnel_StartSegment at a given CPU level, an
// encoder of `mcuRows` MCU rows from `firstMcuRow`, whose rows the caller
// gives from the top row of the MCU row above its first (from row 0 for the
// first segment). It writes (or counts) the segment's entropy-coded data as
// from a byte boundary, without headers or EOI, and keeps its last 0..7 bits. With restart
// markers a segment must be whole intervals (the image's end may end its last), else
// kStatusSegmentRange.
uint16_t StartBandSegment(BandEncoderState* state, uint8_t* buffers, const BandImage& image,
                          uint32_t firstMcuRow, uint32_t mcuRows, CpuLevel level,
                          uint16_t restartInterval = 0);

// The restart interval the encoder was started with.
uint16_t RestartIntervalOf(const BandEncoderState* state);

// The MCU rows of an image and the image rows of one, or 0 for settings the encoder refuses.
uint32_t McuRowCount(const BandImage& image);
uint32_t McuRowHeight(const BandImage& image);

// The last 0..7 bits of a finished segment, from bit 7 down.
struct SegmentTailBits {
    uint8_t bits;
    uint8_t count;
};
SegmentTailBits SegmentTail(const BandEncoderState* state);

// A state that refuses every call with `status`, started without its buffers.
uint16_t RefuseBandEncoder(BandEncoderState* state, uint16_t status);

// A whole stream: the bottom-up raster of `rasterSize` bytes at `raster`
// (rows padded to 4 bytes), encoded in one call into the `room` bytes at
// `output` (writing) or counted up to a capacity of `room` bytes (counting),
// with the encoder's state on this call's stack. Returns kStatusBase and the
// stream's length in *length, or the failure: the image's refusal, or the
// status of the stage that failed, a room that ends inside a stage failing in
// that stage (the bytes before it stored). *length is 0 after a failure.
uint16_t EncodeWholeStream(const BandImage& image, CpuLevel level, const uint8_t* raster,
                           uint64_t rasterSize, uint8_t* output, uint64_t room, uint64_t* length);

// Quarnel_MaxStreamSize: the headers' length, the most every block can take
// and EOI, with room for restart markers at any interval; 0 for settings
// StartBandEncoder refuses.
uint64_t MaxBandStreamSize(const BandImage& image);

// Quarnel_EncodeRows on a started (or refused) state; a null band refuses it.
uint16_t EncodeBandRows(BandEncoderState* state, RowBand* band);

}  // namespace quarnel
