#include "core/segment_join.h"

#include <bit>
#include <cstring>

#include "context/encode_status.h"
#include "context/stage_inline.h"
#include "context/request_codes.h"
#include "core/image_setup.h"
#include "stream/byte_stream.h"

namespace quarnel {

namespace {

// clang-format off
#include "huffman/word_bit_writer_impl.h"
// clang-format on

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

// Eight bytes, most significant first, as one word.
inline uint64_t LoadBigEndian(const uint8_t* bytes) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
}

inline void StoreBigEndian(uint8_t* bytes, uint64_t word) {
    const uint64_t stored = std::endian::native == std::endian::little ? __builtin_bswap64(word)
                                                                       : word;
    std::memcpy(bytes, &stored, 8);
}

// Stores the `count` bytes of `bits` (its low 8 * count bits, the first
// most significant), each 0xFF followed by a stuffed 0x00.
inline uint8_t* StoreStuffed(uint8_t* next, uint64_t bits, uint32_t count) {
    for (uint32_t k = count; k-- > 0;) {
        const uint8_t byte = static_cast<uint8_t>(bits >> (8 * k));
        *next++ = byte;
        if (byte == 0xFF) {
            *next++ = 0x00;
        }
    }
    return next;
}

// The data bytes of `size` stuffed bytes from `data` (each stuffed 0x00
// after a 0xFF dropped) put after the seam's 1..7 bits and stuffed where they
// land: up to eight at a time, shifted as one word, a word stored whole when
// it holds no 0xFF. The room must hold twice the bytes and a word more.
void ShiftWords(SeamWriter& out, const uint8_t* data, uint64_t size) {
    const uint32_t shift = out.count;
    const uint64_t carryMask = (uint64_t{1} << shift) - 1;
    uint64_t carry = out.bits;  // the low `shift` bits wait for the next bytes
    uint8_t* next = out.next;
    const uint8_t* const end = data + size;
    while (end - data >= 9) {
        const uint64_t word = LoadBigEndian(data);
        const uint64_t ff = word_bits::FfBytes(word);
        // The data bytes up to and with the first 0xFF (its stuffed 0x00 follows), or all eight.
        const uint32_t taken = ff == 0 ? 8 : static_cast<uint32_t>(std::countl_zero(ff)) / 8 + 1;
        if (taken == 8) {
            const uint64_t shifted = (carry << (64 - shift)) | (word >> shift);
            carry = word & carryMask;
            data += ff == 0 ? 8 : 9;
            if (word_bits::FfBytes(shifted) == 0) {
                StoreBigEndian(next, shifted);
                next += 8;
            } else {
                next = StoreStuffed(next, shifted, 8);
            }
            continue;
        }
        // Fewer than eight: they and the carried bits fit one word.
        const uint64_t bytes = word >> (64 - 8 * taken);
        const uint64_t joined = (carry << (8 * taken)) | bytes;
        carry = joined & carryMask;
        next = StoreStuffed(next, joined >> shift, taken);
        data += taken + 1;
    }
    out.next = next;
    out.bits = static_cast<uint32_t>(carry);
    // The last bytes, one at a time.
    while (data < end) {
        const uint8_t byte = *data++;
        out.Put(byte, 8);
        if (byte == 0xFF) {
            ++data;  // the stuffed 0x00
        }
    }
}

// A piece's bytes after the bits before it. On a byte boundary its stuffed
// bytes are already the stream's and are copied; inside a byte each data
// byte is shifted into place and stuffed again where it lands.
bool PlacePiece(SeamWriter& out, const SegmentPiece& piece) {
    const uint64_t room = static_cast<uint64_t>(out.end - out.next);
    if (out.count == 0) {
        if (room < piece.size) {
            return false;
        }
        if (piece.size > 0) {
            std::memcpy(out.next, piece.data, piece.size);
        }
        out.next += piece.size;
    } else if (piece.size <= (room - std::min<uint64_t>(room, 16)) / 2) {
        ShiftWords(out, piece.data, piece.size);
    } else {
        // Little room: byte by byte, each tested, so that the room may end anywhere.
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
    const uint16_t restartInterval = count > 0 ? readPiece(pieces, 0).restartInterval : 0;
    for (uint64_t k = 0; k < count; ++k) {
        const SegmentPiece piece = readPiece(pieces, k);
        if (piece.firstMcuRow != next || piece.mcuRows == 0 || piece.tail.count > 7 ||
            (piece.size > 0 && piece.data == nullptr) ||
            piece.restartInterval != restartInterval) {
            return false;
        }
        next += piece.mcuRows;
    }
    return count > 0 && next == rows;
}

// The bits the stream holds after the last whole byte before a piece: none
// before the first, then those `before` and the piece leave. They are the
// last bits of the piece's tail and last data byte (a stuffed 0x00 is no data
// byte), or, for a piece without bytes, of `before` and its tail.
SeamWriter SeamAfter(SeamWriter before, const SegmentPiece& piece) {
    const uint32_t tailCount = piece.tail.count;
    const uint32_t tail = tailCount == 0 ? 0 : static_cast<uint32_t>(piece.tail.bits) >> (8 - tailCount);
    uint32_t bits = before.bits;
    if (piece.size > 0) {
        uint8_t last = piece.data[piece.size - 1];
        if (last == 0x00 && piece.size >= 2 && piece.data[piece.size - 2] == 0xFF) {
            last = 0xFF;
        }
        bits = last;
    }
    const uint32_t count = (before.count + tailCount) % 8;
    bits = (bits << tailCount) | tail;
    return {nullptr, nullptr, bits & ((1u << count) - 1), count};
}

// The checks every placement makes: 0 or the refusal.
uint16_t PlacementRefusal(const BandImage& image, const void* pieces, PieceReader readPiece,
                          uint64_t count, const uint8_t* output, uint64_t room) {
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
    return 0;
}

// PlaceSegment behind its checks.
uint16_t Place(const BandImage& image, const void* pieces, PieceReader readPiece, uint64_t count,
               uint64_t index, uint8_t* output, uint64_t room, uint64_t* produced) {
    uint16_t status = kStatusBase;
    ByteStream sink;
    InitMemoryStream(&sink, output, room, &status);
    sink.setWriteOrder(&sink, kBigEndian);  // EOI, as every marker
    // The headers, as the band encoder writes them.
    if (index == 0 && !WriteHeadersOf({image.width, image.height, image.bitsPerPixel,
                                       image.quality, image.sampling},
                                      readPiece(pieces, 0).restartInterval, &sink)) {
        return status;
    }
    SeamWriter seam = {nullptr, nullptr, 0, 0};
    for (uint64_t k = 0; k < index; ++k) {
        seam = SeamAfter(seam, readPiece(pieces, k));
    }
    seam.next = output + sink.position;
    seam.end = output + room;
    if (!PlacePiece(seam, readPiece(pieces, index))) {
        // As Jpeg_EncodeStart's block coder reports the room ending in the scan data.
        return kStatusBase | kStageScan;
    }
    sink.position = static_cast<uint64_t>(seam.next - output);
    if (index + 1 == count) {
        // The last bits, padded, and EOI, through the stream's own operations.
        sink.bitBuffer = (seam.bits << (8 - seam.count)) & 0xFFu;
        sink.bitCount = seam.count;
        if (!sink.flushBits(&sink)) {
            return status | kStageScan;
        }
        if (!sink.write16(&sink, 0xFFD9)) {
            return status;
        }
    }
    *produced = sink.position;
    return kStatusBase;
}

}  // namespace

uint16_t PlaceSegment(const BandImage& image, const void* pieces, PieceReader readPiece,
                      uint64_t count, uint64_t index, uint8_t* output, uint64_t room,
                      uint64_t* produced) {
    *produced = 0;
    if (const uint16_t refusal = PlacementRefusal(image, pieces, readPiece, count, output, room);
        refusal != 0) {
        return refusal;
    }
    if (index >= count) {
        return kStatusSegmentOrder;
    }
    return Place(image, pieces, readPiece, count, index, output, room, produced);
}

uint16_t JoinSegments(const BandImage& image, const void* pieces, PieceReader readPiece,
                      uint64_t count, uint8_t* output, uint64_t room, uint64_t* produced) {
    *produced = 0;
    if (const uint16_t refusal = PlacementRefusal(image, pieces, readPiece, count, output, room);
        refusal != 0) {
        return refusal;
    }
    uint64_t length = 0;
    for (uint64_t k = 0; k < count; ++k) {
        uint64_t placed = 0;
        const uint16_t status = Place(image, pieces, readPiece, count, k,
                                      output == nullptr ? nullptr : output + length,
                                      room - length, &placed);
        if (status != kStatusBase) {
            return status;
        }
        length += placed;
    }
    *produced = length;
    return kStatusBase;
}

}  // namespace quarnel
