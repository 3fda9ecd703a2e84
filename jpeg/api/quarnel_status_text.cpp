// Quarnel_StatusText: a few words for every code the library returns.
#include "context/encode_status.h"
#include "quarnel.h"

namespace quarnel {

// Maps a status code to fixed English text with one switch on the whole value, because stage codes
// share bits and cannot be tested one by one. Each return is a string literal, so the caller must
// not free it, and an unlisted code still gets text, not null.
extern "C" QUARNEL_API const char* Quarnel_StatusText(uint16_t code) {
    switch (code) {
        case QUARNEL_STATUS_OK:
            return "success";
        // This code and the next are pauses: EncodeRows returns them without recording a refusal,
        // so encoding can go on.
        case QUARNEL_STATUS_NEED_ROWS:
            return "every row given was taken: give the next rows";
        case QUARNEL_STATUS_NEED_OUTPUT:
            return "the output room is full: give more room";
        case QUARNEL_STATUS_BAD_DIMENSIONS:
            return "width or height is 0 or above 65535";
        case QUARNEL_STATUS_BAD_PARAMETER:
            return "a null argument, or quality, sampling or mode out of range";
        case QUARNEL_STATUS_BAD_BITS_PER_PIXEL:
            return "bitsPerPixel is not 8, 16, 24 or 32";
        case QUARNEL_STATUS_NOT_STARTED:
            return "the encoder is null or was never started";
        // EncodeBandRows records a bad band as the encoder's refusal, so later calls return the
        // same code.
        case QUARNEL_STATUS_NO_BAND:
            return "the band is null";
        case QUARNEL_STATUS_NO_ROWS:
            return "the band's rows are null while its row count is above 0";
        // The limit is on magnitude, so it also holds for the negative strides of bottom-up rows.
        case QUARNEL_STATUS_BAD_STRIDE:
            return "the band's stride is 2^47 bytes or more";
        case QUARNEL_STATUS_NO_OUTPUT:
            return "the band's output is null while its output size is above 0";
        case QUARNEL_STATUS_SMALL_STATE:
            return "the encoder's memory is smaller than Quarnel_EncoderSize gives";
        case QUARNEL_STATUS_MISALIGNED_STATE:
            return "the encoder's memory is not 8-byte aligned";
        // Restart intervals matter too: with 10 MCUs a row and an interval of 20, a segment
        // starting at MCU row 1 begins at MCU 10 and is refused.
        case QUARNEL_STATUS_SEGMENT_RANGE:
            return "the segment's MCU rows lie outside the image, or there are none";
        case QUARNEL_STATUS_SEGMENT_ORDER:
            return "the segments do not cover the image's MCU rows in order";
        case QUARNEL_STATUS_SEGMENT_UNFINISHED:
            return "the segment's rows are not all encoded yet";
        // A failed EOI adds no stage code: 0x2000 | 0x0005 gives 0x2005.
        case QUARNEL_STATUS_SOI_EOI_BUFFER_END:
            return "the output has no room for SOI or EOI";
        case QUARNEL_STATUS_APP0_BUFFER_END:
            return "the output ended inside APP0";
        case QUARNEL_STATUS_DHT_BUFFER_END:
            return "the output ended inside DHT";
        case QUARNEL_STATUS_DQT_BUFFER_END:
            return "the output ended inside DQT";
        case QUARNEL_STATUS_SOF0_BUFFER_END:
            return "the output ended inside SOF0";
        case QUARNEL_STATUS_SCAN_BUFFER_END:
            return "the output ended inside the scan, or a count passed 0xFFFFFFFF bytes";
        case QUARNEL_STATUS_SCAN_FAILED:
            return "the raster ended before the image's last row";
        default:
            return "unknown status code";
    }
}

}  // namespace quarnel
