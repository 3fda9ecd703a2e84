// The band encoder: the stream of one image from rows given in bands of any
// size, top row first, each band a top row and a signed step, into output
// room given piece by piece. It keeps the MCU loop's state between calls
// (the predictors, the partial byte, the next MCU), the rows of an MCU row
// that a band ended inside, and the bytes that did not fit the caller's room,
// all in the caller's fixed-size object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context/cpu_level.h"
#include "context/encoder_context.h"
#include "core/jpeg_stream.h"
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
    uint16_t status;    // the stage functions' status word
    uint64_t rowBytes;  // bytes of one row's pixels
    uint32_t rowsCarried;  // rows of the current MCU row held in `carry`, from its first
    uint32_t stagedStart;  // staging bytes [stagedStart, stagedEnd) are not out yet
    uint32_t stagedEnd;
    EncoderContext context;
    ByteStream memorySink;    // over the staging buffer or the caller's room
    ByteStream countingSink;  // the scan data of a counting encoder
    HuffmanTable huffmanTables[4];
    QuantTable quantTables[2];
    uint8_t staging[kStagingSize];
    // The MCU loop's scan tables (EncoderContext::scanTables).
    unsigned char scanTables[kScanTablesBytes + kScanTablesAlignment];
    // The rows of an MCU row that a band ended inside: room for the image's MCU
    // height of rows (BandCarryBytes), in the caller's memory right after this state.
    uint8_t* carry;
};

inline constexpr uint64_t kBandEncoderMagic = 0x51524E4C42414E44ull;

// The memory a state needs, and its alignment: the state, then its carry.
inline constexpr size_t kBandEncoderAlignment = alignof(uint64_t);
static_assert(alignof(BandEncoderState) <= kBandEncoderAlignment);
static_assert(sizeof(BandEncoderState) % kBandEncoderAlignment == 0);
// The most memory an encoder needs: the state and 16 rows of 65535 4-byte pixels.
inline constexpr uint64_t kLargestBandEncoderBytes =
    sizeof(BandEncoderState) + kMaxMcuRows * kMaxRowBytes;

// The bytes of carry an image needs: its MCU height of rows (16 for 4:2:0 colour, else 8).
uint64_t BandCarryBytes(const BandImage& image);

// Quarnel_EncoderSize: the state and the carry, or 0 for settings StartBandEncoder refuses.
uint64_t BandEncoderBytes(const BandImage& image);

// Quarnel_StartEncoder at a given CPU level, which must not exceed
// DetectedCpuLevel(): the export passes ActiveCpuLevel(). `carry` has at
// least BandCarryBytes(image) bytes.
uint16_t StartBandEncoder(BandEncoderState* state, uint8_t* carry, const BandImage& image,
                          CpuLevel level);

// Quarnel_MaxStreamSize: the headers' length, the most every block can take
// and EOI; 0 for settings StartBandEncoder refuses.
uint64_t MaxBandStreamSize(const BandImage& image);

// Quarnel_EncodeRows on a started (or refused) state; a null band refuses it.
uint16_t EncodeBandRows(BandEncoderState* state, RowBand* band);

}  // namespace quarnel
