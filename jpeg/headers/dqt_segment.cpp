#include "context/block_layout.h"
#include "headers/dqt_source.h"
#include "headers/segment_writers.h"
#include "stream/byte_stream.h"

namespace quarnel {

namespace {

// Scale factor in percent of the base table: 5000/q below quality 50, else
// 200 - 2q (quality 50 keeps the table, quality 100 gives all ones).
uint32_t QualityScale(uint32_t quality) {
    return quality < 50 ? 5000 / quality : 200 - 2 * quality;
}

}  // namespace

int WriteDqt(EncoderContext* context, QuantTable* tables) {
    ByteStream* sink = context->sink;
    const unsigned tableCount = context->componentCount == 3 ? 2 : 1;
    if (!sink->write16(sink, 0xFFDB) ||
        !sink->write16(sink, static_cast<uint16_t>(2 + kDqtTableSize * tableCount))) {
        return 0;
    }

    const uint32_t quality = context->quality;
    for (unsigned t = 0; t < tableCount; ++t) {
        const uint8_t* source = DqtSource + t * kDqtTableSize;
        QuantTable* table = &tables[t];
        table->precision = source[0] >> 4;
        table->tableId = source[0] & 0x0F;
        if (!sink->writeByte(sink, source[0])) {
            return 0;
        }
        if (quality == 0 || quality > 100) {
            return 0;
        }
        const uint32_t scale = QualityScale(quality);

        // Entries are clamped to 1..255 so that they fit the 8-bit table and
        // no divisor is 0; the divisor carries the forward DCT's factor 8.
        uint8_t values[64];
        for (unsigned k = 0; k < 64; ++k) {
            uint32_t value = (source[1 + k] * scale + 50) / 100;
            if (value > 255) {
                value = 255;
            }
            if (value == 0) {
                value = 1;
            }
            values[k] = static_cast<uint8_t>(value);
            table->divisor[k] = static_cast<uint16_t>(value << 3);
        }
        for (unsigned z = 0; z < 64; ++z) {
            if (!sink->writeByte(sink, values[ZigzagOrder[z]])) {
                return 0;
            }
        }
    }

    ComponentInfo* components = context->components;
    components[0].quantTable = &tables[0];
    for (unsigned c = 1; c < 3; ++c) {
        components[c].quantTable = tableCount == 2 ? &tables[1] : nullptr;
    }
    return 1;
}

}  // namespace quarnel
