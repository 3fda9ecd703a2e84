#include "core/scan.h"

#include <cstring>

#include "core/mcu_margin.h"
#include "dct/forward_dct_quantize.h"
#include "dct/quant_reciprocals.h"
#include "stream/byte_stream.h"

namespace quarnel {

namespace {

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

void TransformBlock(int16_t* coefficients, const uint8_t* samples,
                    const QuantReciprocals* reciprocals) {
    if (!IsUniformBlock(samples)) {
        ForwardDctQuantize(coefficients, samples, reciprocals);
        return;
    }
    std::memset(coefficients, 0, 64 * sizeof(int16_t));
    coefficients[0] =
        QuantizeByReciprocal(64 * (int32_t{samples[0]} - 128), reciprocals->addend[0],
                             reciprocals->multiplier[0], reciprocals->shiftMultiplier[0]);
}

}  // namespace

void SetUpMcuGrid(EncoderContext* context) {
    context->frameWidth = static_cast<uint16_t>(context->width);
    context->frameHeight = static_cast<uint16_t>(context->height);
    context->mcuIndex = 0;
    const uint32_t columns =
        (uint32_t{context->frameWidth} + context->mcuWidth - 1) / context->mcuWidth;
    const uint32_t rows =
        (uint32_t{context->frameHeight} + context->mcuHeight - 1) / context->mcuHeight;
    SetMcusPerRow(context, columns);
    context->mcuCount = uint32_t{context->mcusPerRow} * rows;
}

void StartScanData(EncoderContext* context) {
    SetUpMcuGrid(context);
    // The MCU loop prepares its tables afresh for this scan.
    context->scanTablesOwner = nullptr;
    // No restart interval: the predictors are reset once, for the whole scan.
    for (ComponentInfo& component : context->components) {
        component.dcPredictor = 0;
    }
    context->sink->bitBuffer = 0;
}

namespace {

// QuantizeBlock's divisions as multiplications, one set a component.
struct PortableScanTables {
    QuantReciprocals reciprocals[3];
};

void PreparePortableScanTables(EncoderContext* context, PortableScanTables* tables) {
    for (uint32_t c = 0; c < context->componentCount; ++c) {
        PrepareQuantReciprocals(context->components[c].quantTable, CoefficientLayout::kNatural,
                                &tables->reciprocals[c]);
    }
}

}  // namespace

int EncodeMcus(EncoderContext* context, uint32_t mcuEnd) {
    ByteStream* sink = context->sink;
    const uint32_t componentCount = context->componentCount;
    // Prepared once a scan, however often a resumable encode enters the loop.
    PortableScanTables local;
    const QuantReciprocals* reciprocals =
        ScanTablesOf<PortableScanTables>(context, reinterpret_cast<const void*>(&EncodeMcus),
                                         PreparePortableScanTables, local)
            .reciprocals;
    const FetchMcuFunction fetchMcu = context->fetchMcu;
    const EncodeBlockFunction encodeBlock = context->encodeBlock;
    // Only a writing sink has room to run out of.
    const bool stopsForRoom = context->resumable && (context->outputMode & 1);
    McuBuffer mcu;
    int16_t coefficients[64];
    for (; context->mcuIndex < mcuEnd; ++context->mcuIndex) {
        if (stopsForRoom && sink->size - sink->position < kMcuMargin) {
            return 1;
        }
        if (!fetchMcu(context, &mcu)) {
            return 0;
        }
        // Blocks are consumed in buffer order: for each component its
        // vSampling rows of hSampling blocks.
        const uint8_t* block = mcu.blocks[0];
        for (uint32_t c = 0; c < componentCount; ++c) {
            ComponentInfo* component = &context->components[c];
            const uint32_t blockCount = uint32_t{component->hSampling} * component->vSampling;
            for (uint32_t b = 0; b < blockCount; ++b, block += 64) {
                TransformBlock(coefficients, block, &reciprocals[c]);
                if (!encodeBlock(context, component, coefficients)) {
                    return 0;
                }
            }
        }
    }
    return 1;
}

}  // namespace quarnel
