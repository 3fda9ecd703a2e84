// The stages of one Jpeg_EncodeStart call behind validation.
#pragma once

#include <cstdint>

#include "context/cpu_level.h"
#include "context/encoder_context.h"
#include "core/stage_choice.h"
#include "quarnel.h"

namespace quarnel {

// Each pass builds its sink and the context on its own stack, encodes, and
// returns the stream length, 0 meaning failure; failures are ORed into *status.
uint32_t RunCountingPass(const JpegEncodeParams& request, const StageFunctions& stages,
                         uint16_t* status);
uint32_t RunWritingPass(const JpegEncodeParams& request, const StageFunctions& stages,
                        uint16_t* status);

// Jpeg_EncodeStart at a given CPU level, which must not exceed DetectedCpuLevel():
// the export passes ActiveCpuLevel(); the tests compare the levels in one process.
uint16_t EncodeStartAtLevel(JpegEncodeParams* params, uint8_t mode, CpuLevel level);

}  // namespace quarnel
