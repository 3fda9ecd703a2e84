// The band interface's entry points: the caller's QuarnelEncoder object (or
// memory of the image's own size) holds the band encoder's state. They
// translate the public records into the encoder's own, which know nothing of
// the public header.
#include <new>

#include "api/public_values.h"
#include "context/encode_status.h"
#include "core/band_encoder.h"
#include "quarnel.h"

namespace quarnel {

static_assert(kLargestBandEncoderBytes <= sizeof(QuarnelEncoder),
              "QUARNEL_ENCODER_SIZE holds the band encoder's state for any image");
static_assert(alignof(QuarnelEncoder) >= kBandEncoderAlignment);

namespace {

BandImage BandImageOf(const QuarnelImage& image) {
    return {image.width,   image.height,     image.bitsPerPixel, image.quality,
            image.sampling, image.pixelOrder, image.mode};
}

RowBand RowBandOf(const QuarnelBand& band) {
    return {band.rows, band.stride, band.rowCount, band.output, band.outputSize, band.produced};
}

// What the call did to the band, back in the caller's record.
void UpdateBand(const RowBand& done, QuarnelBand* band) {
    band->rows = done.rows;
    band->rowCount = done.rowCount;
    band->output = done.output;
    band->outputSize = done.outputSize;
    band->produced = done.produced;
}

}  // namespace

extern "C" QUARNEL_API uint16_t Quarnel_StartEncoder(QuarnelEncoder* encoder,
                                                     const QuarnelImage* image) {
    if (encoder == nullptr || image == nullptr) {
        return kStatusBadParameter;
    }
    // Default-initialised: nothing of the 4 MiB is written until it is used.
    auto* state = new (static_cast<void*>(encoder)) BandEncoderState;
    return StartBandEncoder(state, reinterpret_cast<uint8_t*>(encoder) + sizeof(BandEncoderState),
                            BandImageOf(*image), ActiveCpuLevel());
}

extern "C" QUARNEL_API uint16_t Quarnel_StartEncoderWithRestarts(QuarnelEncoder* encoder,
                                                                 const QuarnelImage* image,
                                                                 uint16_t restartInterval) {
    if (encoder == nullptr || image == nullptr) {
        return kStatusBadParameter;
    }
    auto* state = new (static_cast<void*>(encoder)) BandEncoderState;
    return StartBandEncoder(state, reinterpret_cast<uint8_t*>(encoder) + sizeof(BandEncoderState),
                            BandImageOf(*image), ActiveCpuLevel(), restartInterval);
}

extern "C" QUARNEL_API size_t Quarnel_EncoderSize(const QuarnelImage* image) {
    return image != nullptr ? static_cast<size_t>(BandEncoderBytes(BandImageOf(*image))) : 0;
}

extern "C" QUARNEL_API uint16_t Quarnel_StartEncoderInMemory(void* memory, size_t size,
                                                             const QuarnelImage* image) {
    if (memory == nullptr || image == nullptr) {
        return kStatusBadParameter;
    }
    if (reinterpret_cast<uintptr_t>(memory) % kBandEncoderAlignment != 0) {
        return kStatusMisalignedState;
    }
    if (size < sizeof(BandEncoderState)) {
        return kStatusSmallState;  // too small even to hold the refusal
    }
    auto* state = new (memory) BandEncoderState;
    uint8_t* buffers = static_cast<uint8_t*>(memory) + sizeof(BandEncoderState);
    const BandImage settings = BandImageOf(*image);
    const uint64_t needed = BandEncoderBytes(settings);
    if (needed != 0 && size < needed) {
        // Every later call returns the same code; nothing past the state is touched.
        return RefuseBandEncoder(state, kStatusSmallState);
    }
    return StartBandEncoder(state, buffers, settings, ActiveCpuLevel());
}

extern "C" QUARNEL_API uint16_t Quarnel_EncodeRows(QuarnelEncoder* encoder, QuarnelBand* band) {
    if (encoder == nullptr) {
        return kStatusNotStarted;
    }
    auto* state = std::launder(reinterpret_cast<BandEncoderState*>(encoder));
    if (state->magic != kBandEncoderMagic) {
        return kStatusNotStarted;
    }
    // A null band is refused like any bad band: a started encoder refuses from then on.
    if (band == nullptr) {
        return EncodeBandRows(state, nullptr);
    }
    RowBand rows = RowBandOf(*band);
    const uint16_t status = EncodeBandRows(state, &rows);
    UpdateBand(rows, band);
    return status;
}

extern "C" QUARNEL_API uint64_t Quarnel_MaxStreamSize(const QuarnelImage* image) {
    return image != nullptr ? MaxBandStreamSize(BandImageOf(*image)) : 0;
}

}  // namespace quarnel
