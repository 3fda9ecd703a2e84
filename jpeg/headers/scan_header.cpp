/*
 * Writes the scan header that precedes the entropy-coded data, naming the Huffman tables of each
 * component. It relies on WriteDht for the table pointers and on WriteSof0 for the component ids.
 */
#include "headers/segment_writers.h"

#include "stream/byte_stream.h"

namespace quarnel {

int WriteSosHeader(EncoderContext* context) {
    ByteStream* sink = context->sink;
    const unsigned componentCount = context->componentCount;
    // The length covers itself, the count, two bytes per component and three closing bytes: 8 for
    // one component, 12 for three.
    if (!sink->write16(sink, 0xFFDA) ||
        !sink->write16(sink, static_cast<uint16_t>(2 * (componentCount + 3))) ||
        !sink->writeByte(sink, static_cast<uint8_t>(componentCount))) {
        return 0;
    }
    for (unsigned i = 0; i < componentCount; ++i) {
        const ComponentInfo* component = &context->components[i];
        const uint8_t tables = static_cast<uint8_t>(component->dcTable->tableId * 16 +
                                                    (component->acTable->tableId & 0x0F));
        if (!sink->writeByte(sink, component->componentId) || !sink->writeByte(sink, tables)) {
            return 0;
        }
    }
    // Baseline: spectral selection 0..63, no successive approximation.
    return sink->writeByte(sink, 0) && sink->writeByte(sink, 63) && sink->writeByte(sink, 0);
}

}  // namespace quarnel
