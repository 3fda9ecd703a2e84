#include "context/encode_status.h"
#include "headers/dht_source.h"
#include "headers/segment_writers.h"
#include "stream/byte_stream.h"

namespace quarnel {

namespace {

// Segment lengths assume 208 bytes per pair of tables.
constexpr uint16_t kGreyDhtLength = 2 + kDhtLumaTablesSize;
constexpr uint16_t kColourDhtLength = 2 + kDhtSourceSize;

// Derives the code of every listed symbol from BITS and HUFFVAL by the
// procedures of ITU T.81 Annex C (Figures C.1, C.2 and C.3): codes of one
// length are consecutive, and moving to the next length doubles the code,
// once per length step, also across lengths that have no codes.
void BuildHuffmanTable(HuffmanTable* table, const uint8_t* bits, const uint8_t* huffval) {
    uint8_t huffsize[257];
    unsigned count = 0;
    for (unsigned length = 1; length <= 16; ++length) {
        for (unsigned i = 0; i < bits[length]; ++i) {
            huffsize[count++] = static_cast<uint8_t>(length);
        }
    }
    huffsize[count] = 0;

    uint16_t huffcode[256];
    uint32_t code = 0;
    unsigned size = huffsize[0];
    for (unsigned k = 0; huffsize[k] != 0;) {
        while (huffsize[k] == size) {
            huffcode[k++] = static_cast<uint16_t>(code++);
        }
        code <<= 1;
        ++size;
    }

    for (unsigned k = 0; k < count; ++k) {
        table->codeLength[huffval[k]] = huffsize[k];
        table->code[huffval[k]] = huffcode[k];
    }
}

}  // namespace

int WriteDht(EncoderContext* context, HuffmanTable* tables) {
    ByteStream* sink = context->sink;
    const bool colour = context->componentCount == 3;
    const unsigned tableCount = colour ? 4 : 2;
    if (!sink->write16(sink, 0xFFC4) ||
        !sink->write16(sink, colour ? kColourDhtLength : kGreyDhtLength)) {
        return 0;
    }

    unsigned consumed = 0;
    for (unsigned t = 0; t < tableCount; ++t) {
        // The segment length is a constant, so the chroma tables must start
        // exactly where it expects them.
        if (t == 2 && consumed != kDhtLumaTablesSize) {
            *context->status |= kStageDht;
            return 0;
        }
        const uint8_t classAndId = DhtSource[consumed++];
        tables[t].tableId = classAndId & 0x0F;
        if (!sink->writeByte(sink, classAndId)) {
            return 0;
        }

        uint8_t bits[17] = {};
        unsigned symbolCount = 0;
        for (unsigned length = 1; length <= 16; ++length) {
            bits[length] = DhtSource[consumed++];
            symbolCount += bits[length];
            if (!sink->writeByte(sink, bits[length])) {
                return 0;
            }
        }

        uint8_t huffval[256];
        for (unsigned k = 0; k < symbolCount; ++k) {
            huffval[k] = DhtSource[consumed++];
            if (!sink->writeByte(sink, huffval[k])) {
                return 0;
            }
        }
        BuildHuffmanTable(&tables[t], bits, huffval);
    }

    ComponentInfo* components = context->components;
    components[0].dcTable = &tables[0];
    components[0].acTable = &tables[1];
    for (unsigned c = 1; c < 3; ++c) {
        components[c].dcTable = colour ? &tables[2] : nullptr;
        components[c].acTable = colour ? &tables[3] : nullptr;
    }
    return 1;
}

}  // namespace quarnel
