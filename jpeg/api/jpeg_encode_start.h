// The stages of one Jpeg_EncodeStart call behind validation.
#pragma once

#include <cstdint>

#include "api/stage_choice.h"
#include "context/encoder_context.h"
#include "quarnel.h"
#include "x86/cpu_features.h"

// Output mode codes of the context: bit 0 set means the block coders store bytes.
constexpr uint16_t kOutputModeCount = 2;
constexpr uint16_t kOutputModeWrite = 3;

// Each pass builds its two streams and the context on its own stack, encodes,
// and returns the stream length, 0 meaning failure; failures are ORed into *status.
uint32_t RunCountingPass(const JpegEncodeParams* params, uint8_t quality,
                         const StageFunctions& stages, uint16_t* status);
uint32_t RunWritingPass(const JpegEncodeParams* params, uint8_t quality,
                        const StageFunctions& stages, uint16_t* status);

// Fills the context (whose source, sink and status the pass has set) for a
// validated request: geometry, MCU size, stream byte orders, and the stage
// functions chosen by ChooseStageFunctions, stored as they are.
void SetUpContext(const JpegEncodeParams* params, EncoderContext* context, uint8_t quality,
                  uint16_t outputMode, uint16_t restartInterval, const StageFunctions& stages);

// SOI, APP0, DHT, DQT, SOF0, the scan and EOI; 1 on success, 0 after ORing
// the failing stage's code into the context's status word.
int WriteJpegStream(EncoderContext* context);

// Jpeg_EncodeStart at a given CPU level, which must not exceed DetectedCpuLevel():
// the export passes ActiveCpuLevel(); the tests compare the levels in one process.
uint16_t EncodeStartAtLevel(JpegEncodeParams* params, uint8_t mode, CpuLevel level);
