// The join of segments: the stream of one image from the entropy-coded data
// of its segments, each coded by a band encoder of its own (StartBandSegment)
// as from a byte boundary. The join writes the headers, places each segment's
// bits after the bits before it (shifting them when the seam falls inside a
// byte, with the byte stuffing redone across the seam), then the final pad
// byte and EOI: the bytes Jpeg_EncodeStart writes for the image.
#pragma once

#include <cstdint>

#include "core/band_encoder.h"

namespace quarnel {

// One segment as the join takes it.
struct SegmentPiece {
    uint32_t firstMcuRow;
    uint32_t mcuRows;
    const uint8_t* data;  // its whole bytes, stuffed as from a byte boundary
    uint64_t size;
    SegmentTailBits tail;  // its last 0..7 bits
    uint16_t restartInterval;  // the same for every piece of an image
};

// Piece k of the caller's records at `pieces`.
using PieceReader = SegmentPiece (*)(const void* pieces, uint64_t k);

// Joins `count` pieces (read by readPiece) covering the image's MCU rows in
// order into the `room` bytes at `output`; *produced receives the stream's
// length. Returns
// kStatusBase, the image's refusal, kStatusSegmentOrder for pieces that do
// not cover the MCU rows in order (or a tail of 8 bits or more, or restart
// intervals that differ), or, when the
// room ends first, the code of the stage it ends in (Jpeg_EncodeStart's).
uint16_t JoinSegments(const BandImage& image, const void* pieces, PieceReader readPiece,
                      uint64_t count, uint8_t* output, uint64_t room, uint64_t* produced);

// Piece `index`'s part of the joined stream, which JoinSegments writes for it:
// the headers before the first piece's bytes, the pad byte and EOI after the
// last's, and in between the piece's whole bytes placed after the bits the
// pieces before it leave. The parts of 0 .. count - 1, one after another, are
// the stream; each needs only the records of the pieces before it, so that
// the caller's threads may place the pieces at once. kStatusSegmentOrder for
// an index past the pieces, else as JoinSegments.
uint16_t PlaceSegment(const BandImage& image, const void* pieces, PieceReader readPiece,
                      uint64_t count, uint64_t index, uint8_t* output, uint64_t room,
                      uint64_t* produced);

}  // namespace quarnel
