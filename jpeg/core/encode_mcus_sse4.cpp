/*
 * Builds the SSE4 copy of the shared MCU loop: the included parts are compiled as text inside the
 * anonymous namespace, which keeps their names apart from other levels' copies at link time, and
 * EncodeMcusSse4 is the one entry point.
 */
#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "context/block_layout.h"
#include "core/encode_mcus_vector.h"
#include "core/mcu_margin.h"
#include "dct/quant_reciprocals.h"
#include "dct/transform_constants.h"
#include "stream/byte_stream.h"
#include "x86/vector_target.h"

namespace quarnel {

QUARNEL_BEGIN_TARGET_SSE4
namespace {

// Each part needs the ones before it.
// clang-format off
#include "x86/vector_ops_sse4.h"
#include "dct/forward_dct_vector_impl.h"
#include "dct/forward_dct_block_impl.h"
#include "huffman/word_bit_writer_impl.h"
#include "huffman/word_block_coder_impl.h"
#include "core/single_block_group_impl.h"
#include "core/encode_mcus_impl.h"
// clang-format on

}  // namespace

int EncodeMcusSse4(EncoderContext* context, uint32_t mcuEnd) {
    return RunMcuLoop(context, mcuEnd);
}
QUARNEL_END_TARGET

}  // namespace quarnel
