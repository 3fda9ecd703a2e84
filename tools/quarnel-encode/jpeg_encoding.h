// Encodes a raster through Jpeg_EncodeStart: a counting pass sizes the output, then a writing
// pass fills a buffer of exactly that size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quarnel.h"
#include "raster_image.h"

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
    uint32_t length = 0;           // the counted stream length
    std::vector<uint8_t> stream;   // the written stream; empty after a counting-only run
    double countingSeconds = 0;
    double writingSeconds = 0;
};

// The parameter block for `image`; dstData and dstSize are left for the pass to set.
JpegEncodeParams MakeEncodeParams(const RasterImage& image, const EncodeSettings& settings);

// Runs the counting pass and, unless `countOnly`, the writing pass.
EncodeOutcome EncodeImage(const RasterImage& image, const EncodeSettings& settings,
                          bool countOnly);
