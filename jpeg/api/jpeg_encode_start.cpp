#include "api/jpeg_encode_start.h"

#include <cstddef>
#include <cstring>

#include "api/public_values.h"
#include "context/encode_status.h"
#include "context/request_codes.h"
#include "core/band_encoder.h"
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

BandImage BandImageOf(const JpegEncodeParams& request, uint8_t mode) {
    return {request.width,    request.height,     request.bitsPerPixel, request.quality,
            request.sampling, request.pixelOrder, mode};
}

}  // namespace

uint16_t EncodeStartAtLevel(JpegEncodeParams* params, uint8_t mode, CpuLevel level) {
    JpegEncodeParams request = ReadRequest(params);
    // pixelOrder is read only for colour formats: for 8 bits per pixel the byte
    // is never touched.
    if (request.bitsPerPixel != 8 &&
        CheckImageSettings({request.width, request.height, request.bitsPerPixel, request.quality,
                            request.sampling}) == 0) {
        request.pixelOrder = ReadPixelOrder(params);
    }
    const BandImage image = BandImageOf(request, mode);
    // Validation, in this order; each rejection touches neither buffer nor dstSize.
    if (const uint16_t refusal = BandImageRefusal(image); refusal != 0) {
        return Publish(refusal);
    }
    // A stream must fit the 32-bit dstSize: the count stops at that capacity.
    const bool writing = mode == kModeWrite;
    uint64_t length = 0;
    const uint16_t status = EncodeWholeStream(
        image, level, static_cast<const uint8_t*>(request.srcData), request.srcSize,
        writing ? static_cast<uint8_t*>(request.dstData) : nullptr,
        writing ? request.dstSize : kCountingCapacity, &length);
    StoreLength(params, static_cast<uint32_t>(length));
    Publish(status);
    return status == kStatusBase ? 0 : status;
}

extern "C" QUARNEL_API uint16_t Jpeg_EncodeStart(JpegEncodeParams* params, uint8_t mode) {
    return EncodeStartAtLevel(params, mode, ActiveCpuLevel());
}

}  // namespace quarnel
