// The MCU loops of the vector levels (encode_mcus_vector_impl.h): the AVX2
// transform one block at a time, the AVX-512 transform two blocks at a time.
// Both produce the same bytes, statuses and partial output as EncodeMcus with
// EncodeBlock.
#pragma once

#include "context/encoder_context.h"

int EncodeMcusAvx2(EncoderContext* context, uint32_t mcuEnd);
int EncodeMcusAvx512(EncoderContext* context, uint32_t mcuEnd);
