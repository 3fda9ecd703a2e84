// The single interleaved scan: SOS header, MCU grid, MCU loop and final flush.
#pragma once

#include "context/encoder_context.h"

// Lays the MCU grid over the frame: frameWidth/frameHeight are the low 16 bits
// of width/height; the MCU counts round up, summed in 32 bits so that a
// 65535-pixel dimension gives 4096 MCUs of 16, not 0. mcuIndex = 0.
void SetUpMcuGrid(EncoderContext* context);

// Writes the SOS header, sets up the grid and encodes every MCU with the
// context's encodeMcus; 1 or 0.
int WriteScan(EncoderContext* context);

// Fetches, transforms, quantizes and codes every MCU, then flushes the sink's
// partial byte padded with 1-bits. Stops at the first failure without a flush.
int EncodeMcus(EncoderContext* context);
