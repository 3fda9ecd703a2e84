/*
 * Turns a request's settings into an encoder context and the header bytes that precede the scan
 * data. SetUpContext has to run before WriteStreamHeaders, which relies on the sink's byte order
 * and the component layout it leaves in the context. WriteHeadersOf runs both on a context of its
 * own, and the raster window is set separately because the headers need no pixels.
 */
#include "core/image_setup.h"

#include "context/encode_status.h"
#include "context/sampling_mode.h"
#include "headers/segment_writers.h"
#include "stream/byte_stream.h"

namespace quarnel {

uint16_t CheckImageSettings(const ImageSettings& image) {
    constexpr uint32_t kMaxDimension = 65535;
    if (image.width == 0 || image.height == 0 || image.width > kMaxDimension ||
        image.height > kMaxDimension) {
        return kStatusBadDimensions;
    }
    if (image.quality == 0 || image.quality > 100 || image.sampling > kSamplingH1V1) {
        return kStatusBadParameter;
    }
    return 0;
}

McuSize McuSizeOf(uint16_t bitsPerPixel, uint8_t sampling) {
    // Grey has one component and nothing to subsample, so its sampling code is ignored: an 8-bit
    // image marked H2V2 still gets 8x8 MCUs.
    if (bitsPerPixel == 8) {
        return {8, 8};
    }
    switch (sampling) {
        case kSamplingH2V2:
            return {16, 16};
        case kSamplingH2V1:
            return {16, 8};
        default:
            return {8, 8};
    }
}

void SetUpContext(EncoderContext* context, const ImageSettings& image, uint16_t outputMode,
                  uint16_t restartInterval, const StageFunctions& stages) {
    context->quality = image.quality;
    context->outputMode = outputMode;
    context->restartInterval = restartInterval;
    context->fetchMcu = stages.fetchMcu;
    context->assembleMcu = stages.assembleMcu;
    context->encodeBlock = stages.encodeBlock;
    context->encodeMcus = stages.encodeMcus;

    // Every JPEG marker and length is big-endian.
    context->sink->setWriteOrder(context->sink, kBigEndian);

    context->width = image.width;
    context->height = image.height;
    ComponentInfo* components = context->components;
    const McuSize mcu = McuSizeOf(image.bitsPerPixel, image.sampling);
    context->mcuWidth = mcu.width;
    context->mcuHeight = mcu.height;
    // The early return leaves components 1 and 2 untouched; loops over the components must stop at
    // componentCount.
    if (image.bitsPerPixel == 8) {
        context->componentCount = 1;
        components[0].hSampling = 1;
        components[0].vSampling = 1;
        return;
    }
    context->componentCount = 3;
    // The first component fills the MCU with 8x8 blocks and the other two add one each: a 16x16
    // MCU gives factors 2 and 2, so 4 + 1 + 1 = 6 blocks, the most a group in the MCU loop holds.
    components[0].hSampling = static_cast<uint8_t>(context->mcuWidth / 8);
    components[0].vSampling = static_cast<uint8_t>(context->mcuHeight / 8);
    for (unsigned c = 1; c < 3; ++c) {
        components[c].hSampling = 1;
        components[c].vSampling = 1;
    }
}

// Keeps the pointer without copying, so the pixels must stay in place while MCUs are fetched. The
// offsets are signed, which lets rowStep be negative for rows stored bottom-up.
void SetRasterWindow(EncoderContext* context, const uint8_t* data, uint64_t size,
                     int64_t firstRowOffset, int64_t rowStep) {
    context->rasterData = data;
    context->rasterSize = size;
    context->firstRowOffset = firstRowOffset;
    context->rowStep = rowStep;
}

int WriteStreamHeaders(EncoderContext* context, HuffmanTable huffmanTables[4],
                       QuantTable quantTables[2]) {
    ByteStream* sink = context->sink;
    uint16_t* status = context->status;
    if (!sink->write16(sink, 0xFFD8)) {  // SOI
        return 0;
    }
    if (!WriteApp0(context)) {
        *status |= kStageApp0;
        return 0;
    }
    if (!WriteDht(context, huffmanTables)) {
        *status |= kStageDht;
        return 0;
    }
    if (!WriteDqt(context, quantTables)) {
        *status |= kStageDqt;
        return 0;
    }
    if (!WriteSof0(context)) {
        *status |= kStageSof0;
        return 0;
    }
    // Only the band interface sets an interval; its headers go where they always fit.
    if (context->restartInterval > 0 && !WriteDri(context)) {
        *status |= kStageSof0;
        return 0;
    }
    if (!WriteSosHeader(context)) {
        *status |= kStageScan;
        return 0;
    }
    return 1;
}

int WriteHeadersOf(const ImageSettings& image, uint16_t restartInterval, ByteStream* sink) {
    EncoderContext context = {};
    // Both pointers must be in place before SetUpContext, which already calls the sink.
    context.sink = sink;
    context.status = sink->status;
    // No MCU is coded through this context, so its stage functions can stay empty.
    SetUpContext(&context, image, kOutputModeWrite, restartInterval, StageFunctions{});
    HuffmanTable huffmanTables[4] = {};
    QuantTable quantTables[2] = {};
    return WriteStreamHeaders(&context, huffmanTables, quantTables);
}

}  // namespace quarnel
