// The MCU loops of the vector levels (encode_mcus_vector_impl.h): the SSE4
// and AVX2 transforms one block at a time, the AVX-512 transform two blocks
// at a time. All produce the same bytes, statuses and partial output as EncodeMcus with
// EncodeBlock.
#pragma once

#include "context/encoder_context.h"

namespace quarnel {

int EncodeMcusSse4(EncoderContext* context, uint32_t mcuEnd);
int EncodeMcusAvx2(EncoderContext* context, uint32_t mcuEnd);
int EncodeMcusAvx512(EncoderContext* context, uint32_t mcuEnd);

}  // namespace quarnel
