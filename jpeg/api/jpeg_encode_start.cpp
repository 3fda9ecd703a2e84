#include "api/jpeg_encode_start.h"

#include <cstddef>
#include <cstring>

#include "api/encode_status.h"
#include "headers/segment_writers.h"
#include "huffman/block_coder.h"
#include "huffman/scan.h"
#include "pixels/fetch_mcu.h"
#include "pixels/mcu_assembly.h"
#include "quarnel.h"
#include "x86/cpu_features.h"
#if QUARNEL_X86_VECTOR
#include "x86/encode_mcus_avx2.h"
#include "x86/encode_mcus_avx512.h"
#include "x86/fetch_mcu_avx2.h"
#include "x86/fetch_mcu_avx512.h"
#endif

namespace {

// The frame header holds 16-bit dimensions; larger images are refused rather
// than written as a cropped frame.
constexpr uint32_t kMaxDimension = 65535;

FetchMcuFunction ChooseFetchMcu(uint16_t bitsPerPixel, uint8_t pixelOrder) {
    const bool blueFirst = pixelOrder == QUARNEL_PIXEL_ORDER_BGR;
    switch (bitsPerPixel) {
        case 8:
            return FetchMcuGrey8;
        case 16:
            return blueFirst ? FetchMcuBgr16 : FetchMcuRgb16;
        case 24:
            return blueFirst ? FetchMcuBgr24 : FetchMcuRgb24;
        case 32:
            return blueFirst ? FetchMcuBgr32 : FetchMcuRgb32;
        default:
            return nullptr;
    }
}

// The CPU level is one more input of the choice of stage functions: at the
// AVX2 level the fused fetch of the format and sampling mode and the AVX2 MCU
// loop replace the portable ones; the AVX-512 level replaces the 24- and
// 32-bit fetches and the MCU loop. Every choice produces the same bytes. A
// build without the x86 vector stages keeps the portable ones.
void ChooseCpuStages([[maybe_unused]] const JpegEncodeParams* params, EncoderContext* context) {
    context->encodeMcus = EncodeMcus;
#if QUARNEL_X86_VECTOR
    const CpuLevel level = ActiveCpuLevel();
    if (level < CpuLevel::kAvx2) {
        return;
    }
    FetchMcuFunction fetchMcu = nullptr;
    if (level >= CpuLevel::kAvx512) {
        fetchMcu = ChooseFetchMcuAvx512(params->bitsPerPixel, params->pixelOrder, params->sampling);
    }
    if (fetchMcu == nullptr) {
        fetchMcu = ChooseFetchMcuAvx2(params->bitsPerPixel, params->pixelOrder, params->sampling);
    }
    if (fetchMcu != nullptr) {
        context->fetchMcu = fetchMcu;
    }
    context->encodeMcus = level >= CpuLevel::kAvx512 ? EncodeMcusAvx512 : EncodeMcusAvx2;
#endif
}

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
                  uint16_t outputMode, uint16_t restartInterval, FetchMcuFunction fetchMcu,
                  EncodeBlockFunction encodeBlock) {
    context->quality = quality;
    context->outputMode = outputMode;
    context->restartInterval = restartInterval;
    context->fetchMcu = fetchMcu;
    context->encodeBlock = encodeBlock;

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
        context->assembleMcu = nullptr;
        ChooseCpuStages(params, context);
        return;
    }
    context->componentCount = 3;
    switch (params->sampling) {
        case QUARNEL_SAMPLING_H2V2:
            context->mcuWidth = 16;
            context->mcuHeight = 16;
            context->assembleMcu = AssembleMcuH2V2;
            break;
        case QUARNEL_SAMPLING_H2V1:
            context->mcuWidth = 16;
            context->mcuHeight = 8;
            context->assembleMcu = AssembleMcuH2V1;
            break;
        default:
            context->mcuWidth = 8;
            context->mcuHeight = 8;
            context->assembleMcu = AssembleMcuH1V1;
            break;
    }
    ChooseCpuStages(params, context);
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

uint32_t RunCountingPass(const JpegEncodeParams* params, uint8_t quality, FetchMcuFunction fetchMcu,
                         uint16_t* status) {
    ByteStream source;
    ByteStream sink;
    InitMemoryStream(&source, static_cast<uint8_t*>(const_cast<void*>(params->srcData)),
                     params->srcSize, status);
    InitCountingStream(&sink, status);
    EncoderContext context = {};
    context.source = &source;
    context.sink = &sink;
    context.status = status;
    SetUpContext(params, &context, quality, kOutputModeCount, 0, fetchMcu, EncodeBlock);
    if (!WriteJpegStream(&context)) {
        return 0;
    }
    return sink.size;
}

uint32_t RunWritingPass(const JpegEncodeParams* params, uint8_t quality, FetchMcuFunction fetchMcu,
                        uint16_t* status) {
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
    SetUpContext(params, &context, quality, kOutputModeWrite, 0, fetchMcu, EncodeBlock);
    if (!WriteJpegStream(&context)) {
        return 0;
    }
    return sink.position;
}

extern "C" QUARNEL_API uint16_t Jpeg_EncodeStart(JpegEncodeParams* params, uint8_t mode) {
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
    const FetchMcuFunction fetchMcu = ChooseFetchMcu(request.bitsPerPixel, request.pixelOrder);
    if (fetchMcu == nullptr) {
        return Publish(kStatusBadBitsPerPixel);
    }

    uint32_t length = 0;
    if (mode == QUARNEL_MODE_COUNT) {
        length = RunCountingPass(&request, request.quality, fetchMcu, &status);
    } else if (mode == QUARNEL_MODE_WRITE) {
        length = RunWritingPass(&request, request.quality, fetchMcu, &status);
    } else {
        return Publish(kStatusBadParameter);
    }

    StoreLength(params, length);
    Publish(status);
    return length != 0 ? 0 : status;
}
