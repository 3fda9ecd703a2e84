/*
 * Writes the baseline frame header and records the 16-bit frame size and the component ids in the
 * context. WriteDqt must run first, since each component's quantTable is read here, and
 * WriteSosHeader later repeats the ids assigned here.
 */
#include "headers/segment_writers.h"

#include "stream/byte_stream.h"

namespace quarnel {

int WriteSof0(EncoderContext* context) {
    ByteStream* sink = context->sink;
    const unsigned componentCount = context->componentCount;
    context->frameWidth = static_cast<uint16_t>(context->width);
    context->frameHeight = static_cast<uint16_t>(context->height);

    // The length counts itself but not the marker: 11 for one component, 17 for three. Height goes
    // before width.
    if (!sink->write16(sink, 0xFFC0) ||
        !sink->write16(sink, static_cast<uint16_t>(8 + 3 * componentCount)) ||
        !sink->writeByte(sink, 8) || !sink->write16(sink, context->frameHeight) ||
        !sink->write16(sink, context->frameWidth) ||
        !sink->writeByte(sink, static_cast<uint8_t>(componentCount))) {
        return 0;
    }
    for (unsigned i = 0; i < componentCount; ++i) {
        ComponentInfo* component = &context->components[i];
        component->componentId = static_cast<uint8_t>(i + 1);
        // Horizontal factor in the high four bits, vertical in the low: 2 and 1 give 0x21.
        const uint8_t sampling =
            static_cast<uint8_t>(component->hSampling * 16 + (component->vSampling & 0x0F));
        if (!sink->writeByte(sink, component->componentId) || !sink->writeByte(sink, sampling) ||
            !sink->writeByte(sink, component->quantTable->tableId)) {
            return 0;
        }
    }
    return 1;
}

}  // namespace quarnel
