#include "api/jpeg_encode_start.h"

#include <cstddef>
#include <cstring>

#include "api/public_values.h"
#include "api/stage_choice.h"
#include "context/encode_status.h"
#include "headers/segment_writers.h"
#include "huffman/scan.h"
#include "quarnel.h"

namespace {

// The frame header holds 16-bit dimensions; larger images are refused rather
// than written as a cropped frame.
constexpr uint32_t kMaxDimension = 65535;

// The call's own copy of the caller's block, up to pixelOrder. The copy is
// byte-wise, so it assumes nothing about where the block lies: a grey caller's
// block may end just before pixelOrder, flush against an unmapped page, which
// puts its start 4 bytes off natural alignment. Everything after validation
// reads this copy.
JpegEncodeParams ReadRequest(const JpegEncodeParams* block) {
    JpegEncodeParams request = {};
    std::memcpy(&request, static_cast<const void*>(block), offsetof(JpegEncodeParams, pixelOrder));
    return request;
}

// pixelOrder is read only for colour formats: for 8 bits per pixel the byte
// is never touched.
uint8_t ReadPixelOrder(const JpegEncodeParams* block) {
    uint8_t pixelOrder = 0;
    std::memcpy(&pixelOrder,
                static_cast<const uint8_t*>(static_cast<const void*>(block)) +
                    offsetof(JpegEncodeParams, pixelOrder),
                sizeof pixelOrder);
    return pixelOrder;
}

// dstSize is the one field the library writes.
void StoreLength(JpegEncodeParams* block, uint32_t length) {
    std::memcpy(
        static_cast<uint8_t*>(static_cast<void*>(block)) + offsetof(JpegEncodeParams, dstSize),
        &length, sizeof length);
}

// Stores the call's final status in the process-wide word and returns it.
uint16_t Publish(uint16_t status) {
    EncodeStatus.store(status, std::memory_order_relaxed);
    return status;
}

}  // namespace

void SetUpContext(const JpegEncodeParams* params, EncoderContext* context, uint8_t quality,
                  uint16_t outputMode, uint16_t restartInterval, const StageFunctions& stages) {
    context->quality = quality;
    context->outputMode = outputMode;
    context->restartInterval = restartInterval;
    context->fetchMcu = stages.fetchMcu;
    context->assembleMcu = stages.assembleMcu;
    context->encodeBlock = stages.encodeBlock;
    context->encodeMcus = stages.encodeMcus;

    // Rasters are little-endian; every JPEG marker and length is big-endian.
    context->source->setReadOrder(context->source, kLittleEndian);
    context->sink->setWriteOrder(context->sink, kBigEndian);

    context->sourceStart = context->source->tell(context->source);
    context->width = params->width;
    context->height = params->height;

    // Rows are padded to 4 bytes. width <= 65535 keeps the product in 32 bits.
    context->rowStride = ((params->width * params->bitsPerPixel + 31) / 32) * 4;
    if (params->bitsPerPixel == 8) {
        context->componentCount = 1;
        context->mcuWidth = 8;
        context->mcuHeight = 8;
        return;
    }
    context->componentCount = 3;
    switch (params->sampling) {
        case QUARNEL_SAMPLING_H2V2:
            context->mcuWidth = 16;
            context->mcuHeight = 16;
            break;
        case QUARNEL_SAMPLING_H2V1:
            context->mcuWidth = 16;
            context->mcuHeight = 8;
            break;
        default:
            context->mcuWidth = 8;
            context->mcuHeight = 8;
            break;
    }
}

int WriteJpegStream(EncoderContext* context) {
    ByteStream* sink = context->sink;
    uint16_t* status = context->status;

    ComponentInfo* components = context->components;
    if (context->componentCount == 1) {
        components[0].hSampling = 1;
        components[0].vSampling = 1;
    } else {
        components[0].hSampling = static_cast<uint8_t>(context->mcuWidth / 8);
        components[0].vSampling = static_cast<uint8_t>(context->mcuHeight / 8);
        for (unsigned c = 1; c < 3; ++c) {
            components[c].hSampling = 1;
            components[c].vSampling = 1;
        }
    }

    // The derived tables live as long as the scan that reads them.
    HuffmanTable huffmanTables[4] = {};
    QuantTable quantTables[2] = {};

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
    if (!WriteScan(context)) {
        *status |= kStageScan;
        return 0;
    }
    return sink->write16(sink, 0xFFD9);  // EOI
}

uint32_t RunCountingPass(const JpegEncodeParams* params, uint8_t quality,
                         const StageFunctions& stages, uint16_t* status) {
    ByteStream source;
    ByteStream sink;
    InitMemoryStream(&source, static_cast<uint8_t*>(const_cast<void*>(params->srcData)),
                     params->srcSize, status);
    InitCountingStream(&sink, status);
    EncoderContext context = {};
    context.source = &source;
    context.sink = &sink;
    context.status = status;
    SetUpContext(params, &context, quality, kOutputModeCount, 0, stages);
    if (!WriteJpegStream(&context)) {
        return 0;
    }
    return sink.size;
}

uint32_t RunWritingPass(const JpegEncodeParams* params, uint8_t quality,
                        const StageFunctions& stages, uint16_t* status) {
    ByteStream source;
    ByteStream sink;
    // The raster is only read: the source stream's write operations are never called.
    InitMemoryStream(&source, static_cast<uint8_t*>(const_cast<void*>(params->srcData)),
                     params->srcSize, status);
    InitMemoryStream(&sink, static_cast<uint8_t*>(params->dstData), params->dstSize, status);
    EncoderContext context = {};
    context.source = &source;
    context.sink = &sink;
    context.status = status;
    SetUpContext(params, &context, quality, kOutputModeWrite, 0, stages);
    if (!WriteJpegStream(&context)) {
        return 0;
    }
    return sink.position;
}

uint16_t EncodeStartAtLevel(JpegEncodeParams* params, uint8_t mode, CpuLevel level) {
    // The call's own status word; published to EncodeStatus when the call ends.
    uint16_t status = kStatusBase;
    JpegEncodeParams request = ReadRequest(params);

    // Validation, in this order; each rejection touches neither buffer nor dstSize.
    if (request.width == 0 || request.height == 0 || request.width > kMaxDimension ||
        request.height > kMaxDimension) {
        return Publish(kStatusBadDimensions);
    }
    if (request.quality == 0 || request.quality > 100) {
        return Publish(kStatusBadParameter);
    }
    if (request.sampling > QUARNEL_SAMPLING_H1V1) {
        return Publish(kStatusBadParameter);
    }
    if (request.bitsPerPixel != 8) {
        request.pixelOrder = ReadPixelOrder(params);
    }
    const StageFunctions stages = ChooseStageFunctions(level, request.bitsPerPixel,
                                                       request.pixelOrder, request.sampling);
    if (stages.fetchMcu == nullptr) {
        return Publish(kStatusBadBitsPerPixel);
    }

    uint32_t length = 0;
    if (mode == QUARNEL_MODE_COUNT) {
        length = RunCountingPass(&request, request.quality, stages, &status);
    } else if (mode == QUARNEL_MODE_WRITE) {
        length = RunWritingPass(&request, request.quality, stages, &status);
    } else {
        return Publish(kStatusBadParameter);
    }

    StoreLength(params, length);
    Publish(status);
    return length != 0 ? 0 : status;
}

extern "C" QUARNEL_API uint16_t Jpeg_EncodeStart(JpegEncodeParams* params, uint8_t mode) {
    return EncodeStartAtLevel(params, mode, ActiveCpuLevel());
}
