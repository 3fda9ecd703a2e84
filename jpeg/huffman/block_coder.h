// Baseline Huffman coding of quantized blocks (ITU T.81 F.1.2), one block
// part a call: the commit points that decide which bytes a failing whole
// stream leaves in the buffer. The coders are the MCU loops' symbol coder
// and bit writer (word_block_coder_impl.h, word_bit_writer_impl.h) over a
// collector of their own: they start from the sink's partial byte (bitBuffer,
// bitCount), pack bits most significant first with a 0x00 stuffed after every
// completed 0xFF, and commit whole bytes in one step per call. In a writing
// pass (outputMode bit 0 set) a call that does not fit advances position past
// size, copies nothing and returns 0 without a status bit; a counting pass
// only adds to position and size, and fails with kStatusBufferEnd only when
// the count would pass the counting stream's capacity.
#pragma once

#include <cstdint>

#include "context/encoder_context.h"

namespace quarnel {

// Bit k set when the coefficient at zigzag position k of a block in natural
// order is nonzero.
uint64_t ZigzagNonzeroMask(const int16_t* coefficients);

// DC prediction, then EncodeDc and EncodeAc; the function of the context's encodeBlock slot.
int EncodeBlock(EncoderContext* context, ComponentInfo* component, const int16_t* coefficients);

// The size category of difference, its code and its extra bits (T.81 F.1.2.1).
int EncodeDc(EncoderContext* context, const HuffmanTable* table, int32_t difference);

// Run/size symbols of the AC coefficients in zigzag order, ZRL for runs above
// 15 and EOB when the block ends in zeros (T.81 F.1.2.2).
int EncodeAc(EncoderContext* context, const HuffmanTable* table, const int16_t* coefficients);

}  // namespace quarnel
