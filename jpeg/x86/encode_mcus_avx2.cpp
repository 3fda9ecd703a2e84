#include "x86/encode_mcus_avx2.h"

#include <bit>
#include <cstdint>

#include "headers/zigzag_order.h"
#include "x86/forward_dct_avx2.h"
#include "x86/forward_dct_avx2_kernel.h"
#include "x86/vector_target.h"
#include "x86/word_bit_writer.h"

namespace {

constexpr uint8_t kEndOfBlock = 0x00;
constexpr uint8_t kZeroRunLength = 0xF0;

// Output room below which the writing pass leaves the word coder for the
// block coder of the context, whose per-call commits decide exactly which
// bytes a failing pass leaves in the buffer. Above it a whole MCU cannot
// overflow: at most six blocks of 518 stuffed bytes (DC 10, AC 508, as the
// block coder's collectors), plus the word in hand and one word's store.
constexpr uint64_t kMcuMargin = 6 * 518 + 64;

// T.81 size category and extra bits of a DC difference or AC value: the low
// `size` bits of the value, or of value - 1 when it is negative.
struct SizedValue {
    uint32_t size;
    uint32_t extra;
};

QUARNEL_INLINE_AVX2 SizedValue Categorize(int32_t value) {
    const uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -value : value);
    const uint32_t size = static_cast<uint32_t>(std::bit_width(magnitude));
    const uint32_t bits = static_cast<uint32_t>(value + (value >> 31));
    return {size, bits & ((uint32_t{1} << size) - 1)};
}

// DC prediction, the DC code and the AC run/size codes of one block, ITU T.81
// F.1.2.1 and F.1.2.2, walking only the nonzero coefficients of the zigzag mask.
template <bool Store>
QUARNEL_INLINE_AVX2 void EncodeBlockWords(WordBitWriter<Store>& writer, ComponentInfo* component,
                                          const int16_t* coefficients, uint64_t zigzagMask) {
    const int32_t dc = coefficients[0];
    const SizedValue difference = Categorize(dc - component->dcPredictor);
    component->dcPredictor = static_cast<int16_t>(dc);
    const HuffmanTable* dcTable = component->dcTable;
    writer.Put((uint32_t{dcTable->code[difference.size]} << difference.size) | difference.extra,
               dcTable->codeLength[difference.size] + difference.size);

    const HuffmanTable* acTable = component->acTable;
    uint64_t remaining = zigzagMask & ~uint64_t{1};
    uint32_t previous = 0;
    while (remaining != 0) {
        const uint32_t position = static_cast<uint32_t>(std::countr_zero(remaining));
        remaining &= remaining - 1;
        uint32_t run = position - previous - 1;
        previous = position;
        for (; run > 15; run -= 16) {
            writer.Put(acTable->code[kZeroRunLength], acTable->codeLength[kZeroRunLength]);
        }
        const SizedValue value = Categorize(coefficients[ZigzagOrder[position]]);
        const uint32_t symbol = run * 16 + value.size;
        writer.Put((uint32_t{acTable->code[symbol]} << value.size) | value.extra,
                   acTable->codeLength[symbol] + value.size);
    }
    // Trailing zeros, never coded with ZRL, are covered by EOB.
    if (previous != 63) {
        writer.Put(acTable->code[kEndOfBlock], acTable->codeLength[kEndOfBlock]);
    }
}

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
                    EncodeBlockWords(writer, component, coefficients, zigzagMask);
                } else if (!encodeBlock(context, component, coefficients)) {
                    return 0;
                }
            }
        }
        ++context->mcuIndex;
    }
    if (wordCoding) {
        writer.SyncToSink(sink);
    }
    return sink->flushBits(sink);
}

}  // namespace

QUARNEL_TARGET_AVX2 int EncodeMcusAvx2(EncoderContext* context) {
    return (context->outputMode & 1) ? EncodeMcusPass<true>(context)
                                     : EncodeMcusPass<false>(context);
}
