#include "core/scan.h"

#include "stream/byte_stream.h"

namespace quarnel {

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

}  // namespace quarnel
