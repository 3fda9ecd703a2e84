// The per-call record shared by every stage of one encode, with its component
// and derived-table records and the types of the stage functions.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>

namespace quarnel {

// The stream the context writes to (stream/byte_stream.h): the context only points to it.
struct ByteStream;

struct EncoderContext;

// The samples of one MCU: six 8x8 blocks of 8-bit samples, block k at bytes
// 64k..64k+63, each stored line by line from the top. Which blocks a mode uses,
// and in which order, is fixed by the assemblers (Y blocks row by row, then Cb, Cr).
struct McuBuffer {
    uint8_t blocks[6][64];
};

// Reads and converts the pixels of MCU number `mcuIndex` into the McuBuffer;
// 1 on success, 0 when the raster window ends too soon.
using FetchMcuFunction = int (*)(EncoderContext* context, McuBuffer* mcu);

// Cuts three converted planes (rows of `mcuWidth` samples) into the MCU's blocks.
using AssembleMcuFunction = void (*)(McuBuffer* mcu, const uint8_t* planeY, const uint8_t* planeCb,
                                     const uint8_t* planeCr);

// Encodes MCUs from mcuIndex up to (not including) mcuEnd into the sink,
// continuing the predictors and the sink's partial byte; 1, with mcuIndex at
// mcuEnd (or, resumable, at the first MCU that did not get room), or 0.
using EncodeMcusFunction = int (*)(EncoderContext* context, uint32_t mcuEnd);

struct ComponentInfo;

// Huffman-codes one block of quantized coefficients (natural order) into the sink.
using EncodeBlockFunction = int (*)(EncoderContext* context, ComponentInfo* component,
                                    const int16_t* coefficients);

// A code table derived from the BITS/HUFFVAL bytes of one DHT table (T.81 Annex C).
// Only the symbols the table lists are filled.
struct HuffmanTable {
    uint8_t tableId;          // Th, written into the SOS header
    uint8_t codeLength[256];  // bits of each symbol's code
    uint16_t code[256];       // code of each symbol, right-aligned
};

// A quantization table scaled by the quality, as written into DQT.
struct QuantTable {
    uint8_t precision;     // Pq, always 0: 8-bit entries
    uint8_t tableId;       // Tq, written into the SOF0 component entries
    uint16_t divisor[64];  // natural order; the table entry times 8, matching the DCT's factor 8
};

struct ComponentInfo {
    uint8_t componentId;  // 1, 2 or 3: index plus one
    uint8_t hSampling;    // horizontal sampling factor (blocks per MCU row)
    uint8_t vSampling;    // vertical sampling factor (block rows per MCU)
    int16_t dcPredictor;  // quantized DC of this component's previous block; 0 at scan start
    const HuffmanTable* dcTable;
    const HuffmanTable* acTable;
    const QuantTable* quantTable;
};

// Bytes the MCU loop may keep of what it derives from the scan's tables, and their alignment.
inline constexpr size_t kScanTablesBytes = 8192;
inline constexpr size_t kScanTablesAlignment = 64;

struct EncoderContext {
    uint8_t componentCount;    // 1 for grey, 3 for Y, Cb, Cr
    uint16_t frameHeight;      // low 16 bits of height: the frame header's Y
    uint16_t frameWidth;       // low 16 bits of width: the frame header's X
    // MCUs between restart markers; 0 (always for Jpeg_EncodeStart): the scan is one interval
    uint16_t restartInterval;
    uint32_t width;
    uint32_t height;
    uint8_t quality;       // 1..100
    uint16_t outputMode;   // 2 counting, 3 writing; bit 0 set: the coders store bytes
    uint8_t mcuWidth;      // 8 or 16 pixels
    uint8_t mcuHeight;     // 8 or 16 pixels
    uint16_t mcusPerRow;
    // mcuIndex / mcusPerRow as a multiplication (SetMcusPerRow, McuRowOf).
    uint32_t mcuRowMultiplier;
    uint8_t mcuRowShift;
    uint32_t mcuCount;
    uint32_t mcuIndex;  // MCUs done, which is also the MCU being fetched
    // Set, the MCU loop stops before an MCU when the writing sink has less
    // room than a whole MCU group may need, leaving mcuIndex at that MCU, so
    // that the caller can continue in other room. Clear, it hands over to
    // encodeBlock and fills the buffer block by block until one fails.
    bool resumable;
    ComponentInfo components[3];
    // The rows the fetch functions may read: image row y starts at byte
    // firstRowOffset + y * rowStep of the window at rasterData, and a line is
    // read only when all its bytes lie inside the window's rasterSize bytes.
    // The offsets are worked out in 64-bit two's complement: a row outside
    // the window (a negative offset included) fails that test, unread.
    const uint8_t* rasterData;
    uint64_t rasterSize;
    int64_t firstRowOffset;
    int64_t rowStep;  // bytes from a row to the row below it; negative for bottom-up rows
    ByteStream* sink;  // memory stream (writing) or counting stream
    FetchMcuFunction fetchMcu;
    EncodeBlockFunction encodeBlock;
    AssembleMcuFunction assembleMcu;  // null for grey: the grey fetch writes its block itself
    // The MCU loop of the CPU level (EncodeMcus at the portable level; every
    // level's is the same loop, core/encode_mcus_impl.h), which calls fetchMcu
    // and, near the end of a whole stream's room, encodeBlock. The four stage functions (fetchMcu, encodeBlock,
    // assembleMcu, encodeMcus) are chosen together, by ChooseStageFunctions,
    // and nothing replaces them later.
    EncodeMcusFunction encodeMcus;
    uint16_t* status;  // this call's status word; stages OR their codes into it
    // Where the MCU loop keeps what it derives from the scan's tables
    // (quantization reciprocals, Huffman symbol words, the blocks' order), in
    // the loop's own layout: kScanTablesBytes + kScanTablesAlignment bytes of
    // the band encoder's state, where they are prepared by the loop's first
    // call of a scan and kept for the later ones, since a resumable encode
    // enters the loop again for every band and piece of output room. Null
    // for Jpeg_EncodeStart, whose one call of the loop keeps them on its own
    // stack. scanTablesOwner is the loop whose tables these are; null
    // (StartScanData) until a loop prepared them.
    unsigned char* scanTables;
    const void* scanTablesOwner;
};

// The scan tables of type Tables that the MCU loop `owner` keeps in the
// context's storage, made by prepare(context, tables) when they are not there
// yet; without such storage, made in `local`, the caller's. Tables must be
// trivially destructible; the pointers it holds may point into itself, since
// neither storage moves during a scan.
template <typename Tables, typename Prepare>
const Tables& ScanTablesOf(EncoderContext* context, const void* owner, Prepare prepare,
                           Tables& local) {
    static_assert(sizeof(Tables) <= kScanTablesBytes, "the scan tables fit the context's room");
    static_assert(alignof(Tables) <= kScanTablesAlignment, "the scan tables are aligned");
    if (context->scanTables == nullptr) {
        prepare(context, &local);
        return local;
    }
    // The state holding the storage is only 8-byte aligned (QuarnelEncoder).
    const auto address = reinterpret_cast<uintptr_t>(context->scanTables);
    unsigned char* start = context->scanTables +
                           ((kScanTablesAlignment - address % kScanTablesAlignment) %
                            kScanTablesAlignment);
    if (context->scanTablesOwner != owner) {
        Tables* tables = new (start) Tables;
        prepare(context, tables);
        context->scanTablesOwner = owner;
    }
    return *std::launder(reinterpret_cast<const Tables*>(start));
}

// The grid has at most 8192 MCUs a row and 8192 rows (a 65535-pixel side in
// 8-pixel MCUs), so MCU numbers stay below 2^26.
inline constexpr uint32_t kMcuIndexBits = 26;

// Sets the MCUs per row and the reciprocal that divides by it: with
// L = ceil(log2 d), m = ceil(2^(26 + L) / d) < 2^27 gives floor(n m / 2^(26 + L))
// = floor(n / d) for every n < 2^26, since m d - 2^(26 + L) < d <= 2^L, and
// n m stays below 2^53.
inline void SetMcusPerRow(EncoderContext* context, uint32_t mcusPerRow) {
    const uint32_t shift = kMcuIndexBits + static_cast<uint32_t>(std::bit_width(mcusPerRow - 1));
    context->mcusPerRow = static_cast<uint16_t>(mcusPerRow);
    context->mcuRowShift = static_cast<uint8_t>(shift);
    context->mcuRowMultiplier =
        static_cast<uint32_t>(((uint64_t{1} << shift) + mcusPerRow - 1) / mcusPerRow);
}

// The grid row of MCU `index`, without a division.
inline uint32_t McuRowOf(const EncoderContext* context, uint32_t index) {
    return static_cast<uint32_t>((uint64_t{index} * context->mcuRowMultiplier) >>
                                 context->mcuRowShift);
}

}  // namespace quarnel
