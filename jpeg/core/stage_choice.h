// The one place where the stage functions of a call are chosen.
#pragma once

#include <cstdint>

#include "context/cpu_level.h"
#include "context/encoder_context.h"

namespace quarnel {

// The stage functions of one call, stored into its context by SetUpContext.
struct StageFunctions {
    FetchMcuFunction fetchMcu;        // null when bitsPerPixel is not 8, 16, 24 or 32
    AssembleMcuFunction assembleMcu;  // null for grey: the grey fetch writes its block itself
    EncodeBlockFunction encodeBlock;
    EncodeMcusFunction encodeMcus;
};

// Chooses from the CPU level, the pixel format and the sampling mode (a mode
// above 2 counts as H1V1, as in SetUpContext). `pixelOrder` is compared with
// kPixelOrderBgr (1) only; it is ignored for 8 bits per pixel. Every
// level's functions produce the portable functions' bytes and statuses.
StageFunctions ChooseStageFunctions(CpuLevel level, uint16_t bitsPerPixel, uint8_t pixelOrder,
                                    uint8_t sampling);

}  // namespace quarnel
