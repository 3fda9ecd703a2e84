#include "api/jpeg_encode_start.h"

#include <cstddef>
#include <cstring>

#include "api/public_values.h"
#include "context/encode_status.h"
#include "core/jpeg_stream.h"
#include "core/stage_choice.h"
#include "quarnel.h"
#include "stream/byte_stream.h"

namespace quarnel {

namespace {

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

namespace {

ImageSettings SettingsOf(const JpegEncodeParams& request) {
    return {request.width, request.height, request.bitsPerPixel, request.quality,
            request.sampling};
}

// One pass over the caller's raster, read by the stream writer as bottom-up
// rows: a negative step from the top row, the last in memory.
// Returns the stream length, 0 meaning failure (the codes ORed into *status).
uint32_t RunPass(const JpegEncodeParams& request, const StageFunctions& stages, ByteStream* sink,
                 uint16_t outputMode, uint16_t* status) {
    EncoderContext context = {};
    context.sink = sink;
    context.status = status;
    SetUpContext(&context, SettingsOf(request), outputMode, 0, stages);
    SetBottomUpRaster(&context, static_cast<const uint8_t*>(request.srcData), request.srcSize,
                      request.bitsPerPixel);
    if (!WriteJpegStream(&context)) {
        return 0;
    }
    return sink->position;
}

}  // namespace

uint32_t RunCountingPass(const JpegEncodeParams& request, const StageFunctions& stages,
                         uint16_t* status) {
    ByteStream sink;
    InitCountingStream(&sink, status);
    return RunPass(request, stages, &sink, kOutputModeCount, status);
}

uint32_t RunWritingPass(const JpegEncodeParams& request, const StageFunctions& stages,
                        uint16_t* status) {
    ByteStream sink;
    InitMemoryStream(&sink, static_cast<uint8_t*>(request.dstData), request.dstSize, status);
    return RunPass(request, stages, &sink, kOutputModeWrite, status);
}

uint16_t EncodeStartAtLevel(JpegEncodeParams* params, uint8_t mode, CpuLevel level) {
    // The call's own status word; published to EncodeStatus when the call ends.
    uint16_t status = kStatusBase;
    JpegEncodeParams request = ReadRequest(params);

    // Validation, in this order; each rejection touches neither buffer nor dstSize.
    if (const uint16_t refusal = CheckImageSettings(SettingsOf(request)); refusal != 0) {
        return Publish(refusal);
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
        length = RunCountingPass(request, stages, &status);
    } else if (mode == QUARNEL_MODE_WRITE) {
        length = RunWritingPass(request, stages, &status);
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

}  // namespace quarnel
