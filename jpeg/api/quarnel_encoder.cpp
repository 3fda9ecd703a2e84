// The band interface's entry points: the caller's QuarnelEncoder object holds
// the band encoder's state.
#include <new>

#include "context/encode_status.h"
#include "core/band_encoder.h"
#include "quarnel.h"

extern "C" QUARNEL_API uint16_t Quarnel_StartEncoder(QuarnelEncoder* encoder,
                                                     const QuarnelImage* image) {
    if (encoder == nullptr || image == nullptr) {
        return kStatusBadParameter;
    }
    // Default-initialised: nothing of the 4 MiB is written until it is used.
    auto* state = new (static_cast<void*>(encoder)) BandEncoderState;
    return StartBandEncoder(state, *image, ActiveCpuLevel());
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
