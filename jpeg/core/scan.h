// The single interleaved scan: its MCU grid, the start of its data and the
// portable level's MCU loop (encode_mcus_portable.cpp).
#pragma once

#include "context/encoder_context.h"

namespace quarnel {

// Lays the MCU grid over the frame: frameWidth/frameHeight are the low 16 bits
// of width/height; the MCU counts round up, summed in 32 bits so that a
// 65535-pixel dimension gives 4096 MCUs of 16, not 0. mcuIndex = 0.
void SetUpMcuGrid(EncoderContext* context);

// Starts the entropy-coded data: the grid, the DC predictors, an empty
// partial byte.
void StartScanData(EncoderContext* context);

// Fetches, transforms, quantizes and codes the MCUs from mcuIndex up to
// mcuEnd (EncodeMcusFunction). Stops at the first failure; the partial byte
// stays in the sink, for the next call or the final flush.
int EncodeMcus(EncoderContext* context, uint32_t mcuEnd);

}  // namespace quarnel
