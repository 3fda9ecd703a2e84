// The segment entry points: a segment's encoder in the caller's
// QuarnelEncoder (the band encoder, started for a run of MCU rows), its
// record, and the join.
#include <new>

#include "api/public_values.h"
#include "context/encode_status.h"
#include "core/band_encoder.h"
#include "core/segment_join.h"
#include "quarnel.h"

namespace quarnel {

namespace {

// Carries the public segment calls to the band encoder and the joiner, converting the caller's
// records on the way. Quarnel_StartSegment builds the state inside the caller's QuarnelEncoder,
// Quarnel_EncodeRows runs it until it returns 0, and Quarnel_EndSegment then reads the result into
// a record. Once the caller has added data and size, joining or placing reads those records
// through PieceOf.
BandImage BandImageOf(const QuarnelImage& image) {
    return {image.width,   image.height,     image.bitsPerPixel, image.quality,
            image.sampling, image.pixelOrder, image.mode};
}

// Passed as a callback, so the joiner can read record k without knowing the public type. The
// pointer must be the caller's QuarnelSegment array, and k is not checked against its length here.
SegmentPiece PieceOf(const void* segments, uint64_t k) {
    const QuarnelSegment& segment = static_cast<const QuarnelSegment*>(segments)[k];
    return {segment.firstMcuRow,
            segment.mcuRows,
            static_cast<const uint8_t*>(segment.data),
            segment.size,
            {segment.tailBits, segment.tailCount},
            segment.restartInterval};
}

}  // namespace

extern "C" QUARNEL_API uint32_t Quarnel_McuRowHeight(const QuarnelImage* image) {
    return image != nullptr ? McuRowHeight(BandImageOf(*image)) : 0;
}

extern "C" QUARNEL_API uint32_t Quarnel_McuRowCount(const QuarnelImage* image) {
    return image != nullptr ? McuRowCount(BandImageOf(*image)) : 0;
}

extern "C" QUARNEL_API uint16_t Quarnel_StartSegment(QuarnelEncoder* encoder,
                                                     const QuarnelImage* image,
                                                     uint32_t firstMcuRow, uint32_t mcuRows,
                                                     uint16_t restartInterval) {
    if (encoder == nullptr || image == nullptr) {
        return kStatusBadParameter;
    }
    // The state occupies the start of the caller's object and its row buffers begin at the byte
    // after it.
    auto* state = new (static_cast<void*>(encoder)) BandEncoderState;
    return StartBandSegment(state, reinterpret_cast<uint8_t*>(encoder) + sizeof(BandEncoderState),
                            BandImageOf(*image), firstMcuRow, mcuRows, ActiveCpuLevel(),
                            restartInterval);
}

extern "C" QUARNEL_API uint16_t Quarnel_EndSegment(const QuarnelEncoder* encoder,
                                                   QuarnelSegment* segment) {
    if (encoder == nullptr) {
        return kStatusNotStarted;
    }
    const auto* state = std::launder(reinterpret_cast<const BandEncoderState*>(encoder));
    // The marker is tested before any other field is used, because memory that was never started
    // has no meaningful fields.
    if (state->magic != kBandEncoderMagic) {
        return kStatusNotStarted;
    }
    // Comes before the tests below so that a refused encoder reports its own code.
    if (state->refusal != 0) {
        return state->refusal;
    }
    // An encoder started for a whole image passes the marker test but has no segment to describe.
    if (!state->segment) {
        return kStatusNotStarted;
    }
    if (segment == nullptr) {
        return kStatusBadParameter;
    }
    if (!state->finished) {
        return kStatusSegmentUnfinished;
    }
    const EncoderContext& context = state->context;
    segment->firstMcuRow = state->firstMcuRow;
    // mcuEnd counts MCUs from the top of the image, one past the segment's last. With 100 MCUs per
    // row, mcuEnd 700 and firstMcuRow 3 give 7 - 3 = 4 rows.
    segment->mcuRows = state->mcuEnd / context.mcusPerRow - state->firstMcuRow;
    // data and size are left alone, so the caller may set them before or after this call.
    const SegmentTailBits tail = SegmentTail(state);
    segment->tailBits = tail.bits;
    segment->tailCount = tail.count;
    segment->restartInterval = RestartIntervalOf(state);
    return kStatusOk;
}

extern "C" QUARNEL_API uint16_t Quarnel_JoinSegments(const QuarnelImage* image,
                                                     const QuarnelSegment* segments,
                                                     size_t count, void* output,
                                                     size_t outputSize, uint64_t* produced) {
    if (image == nullptr || produced == nullptr) {
        return kStatusBadParameter;
    }
    const uint16_t status = JoinSegments(BandImageOf(*image), segments, PieceOf, count,
                                         static_cast<uint8_t*>(output), outputSize, produced);
    // The joiner reports success as kStatusBase, 0x2000, which a caller would take for a failure;
    // it becomes 0, while a code such as 0x2085 passes unchanged.
    return status == kStatusBase ? kStatusOk : status;
}

// Image and records are only read here, so threads can share them, provided each has its own
// output and produced.
extern "C" QUARNEL_API uint16_t Quarnel_PlaceSegment(const QuarnelImage* image,
                                                     const QuarnelSegment* segments,
                                                     size_t count, size_t index, void* output,
                                                     size_t outputSize, uint64_t* produced) {
    if (image == nullptr || produced == nullptr) {
        return kStatusBadParameter;
    }
    const uint16_t status =
        PlaceSegment(BandImageOf(*image), segments, PieceOf, count, index,
                     static_cast<uint8_t*>(output), outputSize, produced);
    return status == kStatusBase ? kStatusOk : status;
}

}  // namespace quarnel
