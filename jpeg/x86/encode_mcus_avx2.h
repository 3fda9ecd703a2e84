// The MCU loop of the AVX2 level: the context's fetch function, the AVX2
// transform and quantization, and a Huffman coder that keeps its bits in a
// 64-bit word across blocks. It produces the same bytes, statuses and partial
// output as EncodeMcus with EncodeBlock.
#pragma once

#include "context/encoder_context.h"

int EncodeMcusAvx2(EncoderContext* context);
