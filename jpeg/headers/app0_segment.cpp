#include "headers/segment_writers.h"

#include "stream/byte_stream.h"

namespace quarnel {

namespace {

// Identifier "JFIF\0", version 1.01, density units 0 (the densities give only
// the pixel aspect ratio), densities 1 and 1, no thumbnail.
constexpr uint8_t kJfifFields[14] = {0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01,
                                     0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};

}  // namespace

int WriteApp0(EncoderContext* context) {
    ByteStream* sink = context->sink;
    if (!sink->write16(sink, 0xFFE0) || !sink->write16(sink, 2 + sizeof(kJfifFields))) {
        return 0;
    }
    for (uint8_t field : kJfifFields) {
        if (!sink->writeByte(sink, field)) {
            return 0;
        }
    }
    return 1;
}

}  // namespace quarnel
