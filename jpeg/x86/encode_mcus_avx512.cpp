#include "x86/encode_mcus_avx512.h"

// GCC 12 inlines several AVX-512 intrinsics (inserts, extracts, 128-bit lane
// shuffles, narrowing moves) with a deliberately undefined source register and
// then reports it as maybe uninitialized; the pragma precedes every include of
// the intrinsics header in this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <bit>
#include <cstdint>

#include "headers/zigzag_order.h"
#include "x86/forward_dct_avx2.h"
#include "x86/forward_dct_avx512_kernel.h"
#include "x86/vector_target.h"
#include "x86/word_bit_writer.h"
#include "x86/word_block_coder.h"

namespace {

using word_block_coder::CoefficientOrder;
using word_block_coder::EncodeBlockWords;

// Output room below which the writing pass hands over to the block coder of
// the context: six blocks of at most 518 stuffed bytes, plus the word in hand
// and one word's store (as in the AVX2 MCU loop).
constexpr uint64_t kMcuMargin = 6 * 518 + 64;

// Blocks of one group of MCUs (see EncodeMcusPass): at most six, transformed
// two at a time; an odd last block is transformed alongside a copy of itself.
constexpr uint32_t kMaxGroupBlocks = 6;

template <bool Store>
QUARNEL_INLINE_AVX512 int EncodeMcusPass(EncoderContext* context) {
    ByteStream* sink = context->sink;
    // No restart interval: the predictors are reset once, for the whole scan.
    for (ComponentInfo& component : context->components) {
        component.dcPredictor = 0;
    }
    sink->bitBuffer = 0;

    // The blocks of a group in coding order, each with its component. A group
    // is one MCU, or two when an MCU has an odd number of blocks (grey, 4:4:4),
    // so that the blocks pair up.
    const uint32_t componentCount = context->componentCount;
    uint32_t mcuBlocks = 0;
    ComponentInfo* blockComponent[kMaxGroupBlocks];
    for (uint32_t c = 0; c < componentCount; ++c) {
        ComponentInfo* component = &context->components[c];
        const uint32_t count = uint32_t{component->hSampling} * component->vSampling;
        for (uint32_t b = 0; b < count; ++b) {
            blockComponent[mcuBlocks++] = component;
        }
    }
    // A whole group has an even number of blocks. A group cut short to one MCU
    // transforms its odd last block alongside a copy of itself, under the
    // reciprocals of the next MCU's first block; the copy's results are not coded.
    const uint32_t groupMcus = mcuBlocks % 2 == 1 ? 2 : 1;
    for (uint32_t b = mcuBlocks; b < groupMcus * mcuBlocks; ++b) {
        blockComponent[b] = blockComponent[b - mcuBlocks];
    }

    QuantReciprocals reciprocals[3];
    for (uint32_t c = 0; c < componentCount; ++c) {
        PrepareQuantReciprocals(context->components[c].quantTable, &reciprocals[c]);
    }
    dct_avx512::ReciprocalPair pairReciprocals[kMaxGroupBlocks / 2];
    for (uint32_t p = 0; p < (groupMcus * mcuBlocks + 1) / 2; ++p) {
        const uint32_t first = static_cast<uint32_t>(blockComponent[2 * p] - context->components);
        const uint32_t second = static_cast<uint32_t>(blockComponent[2 * p + 1] - context->components);
        dct_avx512::PairReciprocals(reciprocals[first], reciprocals[second], &pairReciprocals[p]);
    }

    const FetchMcuFunction fetchMcu = context->fetchMcu;
    const EncodeBlockFunction encodeBlock = context->encodeBlock;
    WordBitWriter<Store> writer(sink);
    bool wordCoding = true;  // false once the writing pass has handed over to encodeBlock
    McuBuffer mcus[2];
    const uint8_t* blockSamples[kMaxGroupBlocks];
    for (uint32_t b = 0; b < groupMcus * mcuBlocks; ++b) {
        blockSamples[b] = mcus[b / mcuBlocks].blocks[b % mcuBlocks];
    }
    int16_t zigzag[kMaxGroupBlocks + 1][64];
    uint64_t masks[kMaxGroupBlocks + 1];
    const uint32_t mcuCount = context->mcuCount;
    for (uint32_t n = 0; n < mcuCount;) {
        if constexpr (Store) {
            const uint64_t used = static_cast<uint64_t>(writer.Out() - sink->data);
            if (wordCoding && sink->size - used < groupMcus * kMcuMargin) {
                writer.SyncToSink(sink);
                wordCoding = false;
            }
        } else if (writer.CountPassesCapacity(sink)) {
            // The count cannot fit a 32-bit length any more: fail now, as the
            // block coder does, rather than count the rest of the scan.
            writer.SyncToSink(sink);  // stops at the capacity and adds 0x05
            return 0;
        }
        // After the hand-over MCUs go one at a time, so that a fetch failure
        // comes only after the block coder has taken every earlier block.
        const uint32_t mcusNow = wordCoding && n + 1 < mcuCount ? groupMcus : 1;
        if (!fetchMcu(context, &mcus[0])) {
            // The bytes the block coder would have committed reach the buffer.
            if (wordCoding) {
                writer.SyncToSink(sink);
            }
            return 0;
        }
        bool fetchFailed = false;
        if (mcusNow == 2) {
            ++context->mcuIndex;
            // A failure here ends the scan after the first MCU's blocks,
            // which the word coder codes without failing.
            fetchFailed = !fetchMcu(context, &mcus[1]);
            --context->mcuIndex;
        }
        const uint32_t blockCount = fetchFailed ? mcuBlocks : mcusNow * mcuBlocks;
        for (uint32_t p = 0; 2 * p < blockCount; ++p) {
            const uint32_t second = 2 * p + 1 < blockCount ? 2 * p + 1 : 2 * p;
            dct_avx512::TransformQuantizePair(blockSamples[2 * p], blockSamples[second],
                                              &pairReciprocals[p], zigzag[2 * p],
                                              zigzag[2 * p + 1], &masks[2 * p], &masks[2 * p + 1]);
        }
        for (uint32_t b = 0; b < blockCount; ++b) {
            if (wordCoding) {
                EncodeBlockWords<CoefficientOrder::kZigzag>(writer, blockComponent[b], zigzag[b],
                                                            masks[b]);
                continue;
            }
            // The block coder takes natural order.
            int16_t natural[64];
            for (int k = 0; k < 64; ++k) {
                natural[ZigzagOrder[k]] = zigzag[b][k];
            }
            if (!encodeBlock(context, blockComponent[b], natural)) {
                return 0;
            }
        }
        if (fetchFailed) {
            writer.SyncToSink(sink);
            return 0;
        }
        context->mcuIndex += mcusNow;
        n += mcusNow;
    }
    if (wordCoding && !writer.SyncToSink(sink)) {
        return 0;
    }
    return sink->flushBits(sink);
}

}  // namespace

QUARNEL_TARGET_AVX512 int EncodeMcusAvx512(EncoderContext* context) {
    return (context->outputMode & 1) ? EncodeMcusPass<true>(context)
                                     : EncodeMcusPass<false>(context);
}
