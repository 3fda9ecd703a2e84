// The portable level's MCU loop: the loop every level runs
// (encode_mcus_impl.h), with the portable transform and quantization
// of one block at a time, coefficients left in natural order.
#include <bit>
#include <cstdint>
#include <cstring>

#include "context/block_layout.h"
#include "context/stage_inline.h"
#include "core/mcu_margin.h"
#include "core/scan.h"
#include "dct/forward_dct_quantize.h"
#include "dct/quant_reciprocals.h"
#include "huffman/block_coder.h"
#include "stream/byte_stream.h"

namespace quarnel {

namespace {

// clang-format off
#include "huffman/word_bit_writer_impl.h"
#include "huffman/word_block_coder_impl.h"
// clang-format on

// True when all 64 samples are equal (blank paper, flat fills): the transform
// then gives 64 (s - 128) at DC and 0 everywhere else, which quantizes to 0,
// cheaper to write down than to compute.
bool IsUniformBlock(const uint8_t* samples) {
    uint64_t first = 0;
    std::memcpy(&first, samples, 8);
    if ((first ^ (first >> 8)) & 0x00FFFFFFFFFFFFFFull) {
        return false;
    }
    for (int line = 1; line < 8; ++line) {
        uint64_t samplesOfLine = 0;
        std::memcpy(&samplesOfLine, samples + 8 * line, 8);
        if (samplesOfLine != first) {
            return false;
        }
    }
    return true;
}

constexpr uint32_t kBlocksPerTransform = 1;
constexpr CoefficientLayout kCoefficientLayout = CoefficientLayout::kNatural;
constexpr CoefficientLayout kReciprocalLayout = CoefficientLayout::kNatural;
using GroupReciprocals = const QuantReciprocals*;

void PrepareGroupReciprocals(const QuantReciprocals* const* perBlock, GroupReciprocals* group) {
    *group = perBlock[0];
}

void TransformQuantizeGroup(const uint8_t* const* samples, const GroupReciprocals* group,
                            int16_t (*coefficients)[64], uint64_t* masks) {
    const QuantReciprocals* reciprocals = *group;
    if (!IsUniformBlock(samples[0])) {
        ForwardDctQuantize(coefficients[0], samples[0], reciprocals);
        masks[0] = ZigzagNonzeroMask(coefficients[0]);
        return;
    }
    std::memset(coefficients[0], 0, 64 * sizeof(int16_t));
    coefficients[0][0] =
        QuantizeByReciprocal(64 * (int32_t{samples[0][0]} - 128), reciprocals->addend[0],
                             reciprocals->multiplier[0], reciprocals->shiftMultiplier[0]);
    masks[0] = coefficients[0][0] != 0 ? 1 : 0;
}

#include "core/encode_mcus_impl.h"

}  // namespace

int EncodeMcus(EncoderContext* context, uint32_t mcuEnd) {
    return RunMcuLoop(context, mcuEnd);
}

}  // namespace quarnel
