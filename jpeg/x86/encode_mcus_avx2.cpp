#include "x86/encode_mcus_avx2.h"

#include <bit>
#include <cstdint>

#include "headers/zigzag_order.h"
#include "x86/forward_dct_avx2.h"
#include "x86/forward_dct_avx2_kernel.h"
#include "x86/vector_target.h"
#include "x86/word_bit_writer.h"
#include "x86/word_block_coder.h"

namespace {

using word_block_coder::CoefficientOrder;
using word_block_coder::EncodeBlockWords;

// Output room below which the writing pass leaves the word coder for the
// block coder of the context, whose per-call commits decide exactly which
// bytes a failing pass leaves in the buffer. Above it a whole MCU cannot
// overflow: at most six blocks of 518 stuffed bytes (DC 10, AC 508, as the
// block coder's collectors), plus the word in hand and one word's store.
constexpr uint64_t kMcuMargin = 6 * 518 + 64;

template <bool Store>
QUARNEL_INLINE_AVX2 int EncodeMcusPass(EncoderContext* context) {
    ByteStream* sink = context->sink;
    // No restart interval: the predictors are reset once, for the whole scan.
    for (ComponentInfo& component : context->components) {
        component.dcPredictor = 0;
    }
    sink->bitBuffer = 0;

    const uint32_t componentCount = context->componentCount;
    QuantReciprocals reciprocals[3];
    for (uint32_t c = 0; c < componentCount; ++c) {
        PrepareQuantReciprocals(context->components[c].quantTable, &reciprocals[c]);
    }

    const FetchMcuFunction fetchMcu = context->fetchMcu;
    const EncodeBlockFunction encodeBlock = context->encodeBlock;
    WordBitWriter<Store> writer(sink);
    bool wordCoding = true;  // false once the writing pass has handed over to encodeBlock
    McuBuffer mcu;
    int16_t coefficients[64];
    for (uint32_t n = 0; n < context->mcuCount; ++n) {
        if constexpr (Store) {
            const uint64_t used = static_cast<uint64_t>(writer.Out() - sink->data);
            if (wordCoding && sink->size - used < kMcuMargin) {
                writer.SyncToSink(sink);
                wordCoding = false;
            }
        } else if (writer.CountPassesCapacity(sink)) {
            // The count cannot fit a 32-bit length any more: fail now, as the
            // block coder does, rather than count the rest of the scan.
            writer.SyncToSink(sink);  // stops at the capacity and adds 0x05
            return 0;
        }
        if (!fetchMcu(context, &mcu)) {
            // The bytes the block coder would have committed reach the buffer.
            if (wordCoding) {
                writer.SyncToSink(sink);
            }
            return 0;
        }
        const uint8_t* block = mcu.blocks[0];
        for (uint32_t c = 0; c < componentCount; ++c) {
            ComponentInfo* component = &context->components[c];
            const uint32_t blockCount = uint32_t{component->hSampling} * component->vSampling;
            for (uint32_t b = 0; b < blockCount; ++b, block += 64) {
                const uint64_t zigzagMask =
                    dct_avx2::TransformQuantize(block, &reciprocals[c], coefficients);
                if (wordCoding) {
                    EncodeBlockWords<CoefficientOrder::kNatural>(writer, component, coefficients,
                                                                 zigzagMask);
                } else if (!encodeBlock(context, component, coefficients)) {
                    return 0;
                }
            }
        }
        ++context->mcuIndex;
    }
    if (wordCoding && !writer.SyncToSink(sink)) {
        return 0;
    }
    return sink->flushBits(sink);
}

}  // namespace

QUARNEL_TARGET_AVX2 int EncodeMcusAvx2(EncoderContext* context) {
    return (context->outputMode & 1) ? EncodeMcusPass<true>(context)
                                     : EncodeMcusPass<false>(context);
}
