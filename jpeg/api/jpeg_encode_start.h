// Jpeg_EncodeStart behind its export: the request read, checked and handed
// to the band encoder as one whole stream.
#pragma once

#include <cstdint>

#include "context/cpu_level.h"
#include "quarnel.h"

namespace quarnel {

// Jpeg_EncodeStart at a given CPU level, which must not exceed DetectedCpuLevel():
// the export passes ActiveCpuLevel(); the tests compare the levels in one process.
uint16_t EncodeStartAtLevel(JpegEncodeParams* params, uint8_t mode, CpuLevel level);

}  // namespace quarnel
