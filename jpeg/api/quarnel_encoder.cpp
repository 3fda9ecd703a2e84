// The band interface's entry points: the caller's QuarnelEncoder object holds
// the band encoder's state.
#include <new>

#include "context/encode_status.h"
#include "core/band_encoder.h"
#include "quarnel.h"

namespace quarnel {

extern "C" QUARNEL_API uint16_t Quarnel_StartEncoder(QuarnelEncoder* encoder,
                                                     const QuarnelImage* image) {
    if (encoder == nullptr || image == nullptr) {
        return kStatusBadParameter;
    }
    // Default-initialised: nothing of the 4 MiB is written until it is used.
    auto* state = new (static_cast<void*>(encoder)) BandEncoderState;
    return StartBandEncoder(state, reinterpret_cast<uint8_t*>(encoder) + sizeof(BandEncoderState),
                            *image, ActiveCpuLevel());
}

extern "C" QUARNEL_API size_t Quarnel_EncoderSize(const QuarnelImage* image) {
    return image != nullptr ? static_cast<size_t>(BandEncoderBytes(*image)) : 0;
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
    uint8_t* carry = static_cast<uint8_t*>(memory) + sizeof(BandEncoderState);
    const uint64_t needed = BandEncoderBytes(*image);
    if (needed != 0 && size < needed) {
        // Started only to refuse: every later call returns the same code.
        StartBandEncoder(state, carry, *image, ActiveCpuLevel());
        state->refusal = kStatusSmallState;
        return kStatusSmallState;
    }
    return StartBandEncoder(state, carry, *image, ActiveCpuLevel());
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
    return EncodeBandRows(state, band);
}

extern "C" QUARNEL_API uint64_t Quarnel_MaxStreamSize(const QuarnelImage* image) {
    return image != nullptr ? MaxBandStreamSize(*image) : 0;
}

}  // namespace quarnel
