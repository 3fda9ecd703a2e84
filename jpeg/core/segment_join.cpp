#include "core/segment_join.h"

#include <cstring>

#include "context/encode_status.h"
#include "context/request_codes.h"
#include "core/image_setup.h"
#include "core/scan.h"
#include "headers/segment_writers.h"
#include "stream/byte_stream.h"

namespace quarnel {

namespace {

// The output past the headers: bytes stored at `next`, up to `end`, and the
// bits (0..7, low bits of `bits`) that wait for the rest of their byte.
struct SeamWriter {
    uint8_t* next;
    uint8_t* end;
    uint32_t bits;
    uint32_t count;

    // Stores a completed byte and the 0x00 stuffed after a 0xFF.
    bool Store(uint8_t byte) {
        const uint64_t needed = byte == 0xFF ? 2 : 1;
        if (static_cast<uint64_t>(end - next) < needed) {
            return false;
        }
        *next++ = byte;
        if (byte == 0xFF) {
            *next++ = 0x00;
        }
        return true;
    }

    // Appends `length` (1..8) bits, the low bits of `value`.
    bool Put(uint32_t value, uint32_t length) {
        bits = (bits << length) | value;
        count += length;
        if (count < 8) {
            return true;
        }
        count -= 8;
        const uint8_t byte = static_cast<uint8_t>(bits >> count);
        bits &= (1u << count) - 1;
        return Store(byte);
    }
};

// A piece's bytes after the bits before it. On a byte boundary its stuffed
// bytes are already the stream's and are copied; inside a byte each data
// byte (the stuffed 0x00 after a 0xFF dropped) is shifted into place and
// stuffed again where it lands.
bool PlacePiece(SeamWriter& out, const SegmentPiece& piece) {
    if (out.count == 0) {
        if (static_cast<uint64_t>(out.end - out.next) < piece.size) {
            return false;
        }
        if (piece.size > 0) {
            std::memcpy(out.next, piece.data, piece.size);
        }
        out.next += piece.size;
    } else {
        for (uint64_t i = 0; i < piece.size; ++i) {
            const uint8_t byte = piece.data[i];
            if (!out.Put(byte, 8)) {
                return false;
            }
            if (byte == 0xFF) {
                ++i;  // the stuffed 0x00
            }
        }
    }
    if (piece.tail.count == 0) {
        return true;
    }
    return out.Put(static_cast<uint32_t>(piece.tail.bits) >> (8 - piece.tail.count),
                   piece.tail.count);
}

// True when the pieces cover MCU rows 0 .. rows - 1 in order.
bool CoverInOrder(const void* pieces, PieceReader readPiece, uint64_t count, uint32_t rows) {
    uint64_t next = 0;
    for (uint64_t k = 0; k < count; ++k) {
        const SegmentPiece piece = readPiece(pieces, k);
        if (piece.firstMcuRow != next || piece.mcuRows == 0 || piece.tail.count > 7 ||
            (piece.size > 0 && piece.data == nullptr)) {
            return false;
        }
        next += piece.mcuRows;
    }
    return count > 0 && next == rows;
}

}  // namespace

uint16_t JoinSegments(const BandImage& image, const void* pieces, PieceReader readPiece,
                      uint64_t count, uint8_t* output, uint64_t room, uint64_t* produced) {
    *produced = 0;
    BandImage writing = image;
    writing.mode = kModeWrite;  // the join writes whatever mode the segments ran in
    if (const uint16_t refusal = BandImageRefusal(writing); refusal != 0) {
        return refusal;
    }
    if (pieces == nullptr || !CoverInOrder(pieces, readPiece, count, McuRowCount(writing))) {
        return kStatusSegmentOrder;
    }
    if (output == nullptr && room > 0) {
        return kStatusNoOutput;
    }

    // The headers, as the band encoder writes them.
    uint16_t status = kStatusBase;
    ByteStream sink;
    InitMemoryStream(&sink, output, room, &status);
    EncoderContext context = {};
    context.sink = &sink;
    context.status = &status;
    const StageFunctions stages = ChooseStageFunctions(
        CpuLevel::kPortable, image.bitsPerPixel, image.pixelOrder, image.sampling);
    SetUpContext(&context, {image.width, image.height, image.bitsPerPixel, image.quality,
                            image.sampling},
                 kOutputModeWrite, 0, stages);
    HuffmanTable huffmanTables[4] = {};
    QuantTable quantTables[2] = {};
    if (!WriteStreamHeaders(&context, huffmanTables, quantTables)) {
        return status;
    }
    if (!WriteSosHeader(&context)) {
        return status | kStageScan;
    }

    SeamWriter seam = {output + sink.position, output + room, 0, 0};
    for (uint64_t k = 0; k < count; ++k) {
        if (!PlacePiece(seam, readPiece(pieces, k))) {
            // As Jpeg_EncodeStart's block coder reports the room ending in the scan data.
            return kStatusBase | kStageScan;
        }
    }
    // The last bits, padded, and EOI, through the stream's own operations.
    sink.position = static_cast<uint64_t>(seam.next - output);
    sink.bitBuffer = (seam.bits << (8 - seam.count)) & 0xFFu;
    sink.bitCount = seam.count;
    if (!sink.flushBits(&sink)) {
        return status | kStageScan;
    }
    if (!sink.write16(&sink, 0xFFD9)) {
        return status;
    }
    *produced = sink.position;
    return kStatusBase;
}

}  // namespace quarnel
