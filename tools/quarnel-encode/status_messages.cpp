#include "status_messages.h"

#include <array>

#include "quarnel.h"

namespace {

// A failing stage ORs its code into QUARNEL_STATUS_BASE; QUARNEL_STATUS_BUFFER_END is added when
// a stream ran out, which in the writing pass means the output buffer was full and in either
// pass can mean the raster ended early (the colour pixel fetch reports that with the scan stage).
struct StageText {
    uint16_t stage;
    const char* failed;     // the stage failed without the buffer bit
    const char* ranOut;     // the stage failed with the buffer bit
};

constexpr std::array<StageText, 5> kStages{{
    {QUARNEL_STAGE_APP0, "writing the APP0 (JFIF) segment failed",
     "the output buffer ran out while writing the APP0 (JFIF) segment"},
    {QUARNEL_STAGE_DHT, "writing the DHT (Huffman table) segment failed",
     "the output buffer ran out while writing the DHT (Huffman table) segment"},
    {QUARNEL_STAGE_DQT, "writing the DQT (quantization table) segment failed",
     "the output buffer ran out while writing the DQT (quantization table) segment"},
    {QUARNEL_STAGE_SOF0, "writing the SOF0 (frame header) segment failed",
     "the output buffer ran out while writing the SOF0 (frame header) segment"},
    {QUARNEL_STAGE_SCAN,
     "the scan failed: the output buffer ran out inside the entropy-coded data, or a grey "
     "raster ends before one of its rows starts",
     "the scan ran out of a buffer: the raster is shorter than the image needs, the output "
     "buffer ran out in the SOS header or the final bits, or a counted stream would pass "
     "4 GiB (a stream length must fit 32 bits)"},
}};

std::string Hex4(uint16_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += kDigits[(value >> shift) & 0xF];
    }
    return text;
}

std::string DescribeKnownStatus(uint16_t status) {
    switch (status) {
        case QUARNEL_STATUS_OK:
            return "success";
        case QUARNEL_STATUS_BAD_DIMENSIONS:
            return "image width and height must be 1..65535";
        case QUARNEL_STATUS_BAD_PARAMETER:
            return "a parameter is out of range: quality must be 1..100, sampling 4:2:0, 4:2:2 "
                   "or 4:4:4, and the mode counting or writing";
        case QUARNEL_STATUS_BAD_BITS_PER_PIXEL:
            return "bits per pixel must be 8, 16, 24 or 32";
        case QUARNEL_STATUS_BASE | QUARNEL_STATUS_BUFFER_END:
            return "the output buffer is too small for the SOI or EOI marker";
        default:
            break;
    }
    const uint16_t stage = status & ~(QUARNEL_STATUS_BASE | QUARNEL_STATUS_BUFFER_END) & 0xFFFF;
    if ((status & QUARNEL_STATUS_BASE) == 0) {
        return {};
    }
    for (const StageText& text : kStages) {
        if (stage == text.stage) {
            return (status & QUARNEL_STATUS_BUFFER_END) != 0 ? text.ranOut : text.failed;
        }
    }
    return {};
}

}  // namespace

std::string DescribeStatus(uint16_t status) {
    const std::string known = DescribeKnownStatus(status);
    const std::string code = "status " + Hex4(status);
    return known.empty() ? "unknown encoder failure (" + code + ")" : known + " (" + code + ")";
}
