// Encodes a raster through Jpeg_EncodeStart. A writing pass goes first, into a buffer that
// holds the stream of any usual image (one byte per sample, after chroma subsampling, and room
// for the headers); only when that pass fails does a counting pass size the stream exactly, and
// a second writing pass fill a buffer of that size. The buffer is not zero-filled: only the
// pages the stream reaches are ever touched.
#pragma once

#include <cstdint>
#include <string>

#include "input/byte_buffer.h"
#include "input/raster_image.h"
#include "quarnel.h"

struct EncodeSettings {
    uint8_t quality = 85;                     // 1..100
    uint8_t sampling = QUARNEL_SAMPLING_H2V2;  // QUARNEL_SAMPLING_*
};

struct EncodeOutcome {
    // Empty on success; otherwise names the failing pass and what went wrong.
    std::string error;
    // The library's status for the failing pass; 0 on success, and also when both passes
    // succeeded but disagree about the length.
    uint16_t status = QUARNEL_STATUS_OK;
    uint32_t length = 0;  // the stream length
    ByteBuffer stream;    // the written stream, `length` bytes; empty after a counting-only run
    bool counted = false;  // true if a counting pass ran
    bool written = false;  // true if a writing pass ran to success
    double countingSeconds = 0;
    double writingSeconds = 0;  // all writing passes together
};

// The parameter block for `image`; dstData and dstSize are left for the pass to set.
JpegEncodeParams MakeEncodeParams(const RasterImage& image, const EncodeSettings& settings);

// The capacity of the first writing pass's buffer for `image`.
uint32_t UsualStreamCapacity(const RasterImage& image, const EncodeSettings& settings);

// Writes the stream (count-then-write only if the usual capacity is too small), or with
// `countOnly` runs the counting pass alone.
EncodeOutcome EncodeImage(const RasterImage& image, const EncodeSettings& settings,
                          bool countOnly);
