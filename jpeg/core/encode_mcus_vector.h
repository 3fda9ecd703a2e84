// The MCU loops of the vector levels (encode_mcus_impl.h, the loop of the
// portable level's EncodeMcus too): the SSE4 and AVX2 transforms one block at
// a time, the AVX-512 transform two blocks at a time.
#pragma once

#include "context/encoder_context.h"

namespace quarnel {

int EncodeMcusSse4(EncoderContext* context, uint32_t mcuEnd);
int EncodeMcusAvx2(EncoderContext* context, uint32_t mcuEnd);
int EncodeMcusAvx512(EncoderContext* context, uint32_t mcuEnd);

}  // namespace quarnel
