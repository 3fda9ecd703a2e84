/*
 * Produces the scan in three steps: the SOS header, the MCU grid, then the loop behind the
 * encodeMcus pointer. EncodeMcus needs the grid's mcuCount and takes each block from fetched
 * samples through the DCT and quantizer to encodeBlock. Bits that do not fill a byte wait in the
 * sink for the next block or the final flush.
 */
#include "huffman/scan.h"

#include "dct/forward_dct.h"
#include "dct/quantize_block.h"
#include "headers/segment_writers.h"

void SetUpMcuGrid(EncoderContext* context) {
    context->frameWidth = static_cast<uint16_t>(context->width);
    context->frameHeight = static_cast<uint16_t>(context->height);
    context->mcuIndex = 0;
    // Adding mcuWidth - 1 rounds up: 17 pixels in 16-pixel MCUs give (17 + 15) / 16 = 2 columns.
    const uint32_t columns =
        (uint32_t{context->frameWidth} + context->mcuWidth - 1) / context->mcuWidth;
    const uint32_t rows =
        (uint32_t{context->frameHeight} + context->mcuHeight - 1) / context->mcuHeight;
    context->mcusPerRow = static_cast<uint16_t>(columns);
    context->mcuCount = uint32_t{context->mcusPerRow} * rows;
}

int WriteScan(EncoderContext* context) {
    if (!WriteSosHeader(context)) {
        return 0;
    }
    SetUpMcuGrid(context);
    return context->encodeMcus(context);
}

int EncodeMcus(EncoderContext* context) {
    ByteStream* sink = context->sink;
    // No restart interval: the predictors are reset once, for the whole scan.
    for (ComponentInfo& component : context->components) {
        // Starting from 0, a component's first block codes its whole DC value as the difference.
        component.dcPredictor = 0;
    }
    sink->bitBuffer = 0;

    const uint32_t componentCount = context->componentCount;
    const FetchMcuFunction fetchMcu = context->fetchMcu;
    const EncodeBlockFunction encodeBlock = context->encodeBlock;
    McuBuffer mcu;
    int32_t transform[64];
    int16_t coefficients[64];
    for (uint32_t n = 0; n < context->mcuCount; ++n) {
        if (!fetchMcu(context, &mcu)) {
            return 0;
        }
        // Blocks are consumed in buffer order: for each component its
        // vSampling rows of hSampling blocks.
        const uint8_t* block = mcu.blocks[0];
        for (uint32_t c = 0; c < componentCount; ++c) {
            ComponentInfo* component = &context->components[c];
            // Sampling of 2x2, 1x1 and 1x1 gives 4, 1 and 1 blocks; the block pointer runs on
            // across components, so the second one starts at byte 256.
            const uint32_t blockCount = uint32_t{component->hSampling} * component->vSampling;
            for (uint32_t b = 0; b < blockCount; ++b, block += 64) {
                ForwardDct(transform, block);
                QuantizeBlock(coefficients, transform, component->quantTable);
                if (!encodeBlock(context, component, coefficients)) {
                    return 0;
                }
            }
        }
        ++context->mcuIndex;
    }
    return sink->flushBits(sink);
}
