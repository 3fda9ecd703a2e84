// MCU assemblers: cut the Y, Cb and Cr planes of one MCU into its 8x8 blocks in
// the data-unit order of an interleaved MCU (T.81 A.2.3): the luma blocks row
// by row, then Cb, then Cr. Chroma is subsampled by truncating averages.
#pragma once

#include <cstdint>

#include "context/encoder_context.h"

namespace quarnel {

// 16x16 MCU: blocks Y0 Y1 Y2 Y3 Cb Cr, chroma averaged over 2x2 samples.
void AssembleMcuH2V2(McuBuffer* mcu, const uint8_t* planeY, const uint8_t* planeCb,
                     const uint8_t* planeCr);
// 16x8 MCU: blocks Y0 Y1 Cb Cr, chroma averaged over horizontal pairs.
void AssembleMcuH2V1(McuBuffer* mcu, const uint8_t* planeY, const uint8_t* planeCb,
                     const uint8_t* planeCr);
// 8x8 MCU: blocks Y Cb Cr, copied.
void AssembleMcuH1V1(McuBuffer* mcu, const uint8_t* planeY, const uint8_t* planeCb,
                     const uint8_t* planeCr);

}  // namespace quarnel
