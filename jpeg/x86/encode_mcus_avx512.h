// The MCU loop of the AVX-512 level: the context's fetch function, the
// transform and quantization of two blocks at once with zigzag order from
// word permutes, and the 64-bit word Huffman coder of the AVX2 level. It
// produces the same bytes, statuses and partial output as EncodeMcus with
// EncodeBlock.
#pragma once

#include "context/encoder_context.h"

int EncodeMcusAvx512(EncoderContext* context);
