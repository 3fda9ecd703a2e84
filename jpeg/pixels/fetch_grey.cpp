#include <cstring>

#include "pixels/fetch_mcu.h"
#include "pixels/mcu_placement.h"
#include "pixels/whole_mcu.h"

int FetchMcuGrey8(EncoderContext* context, McuBuffer* mcu) {
    if (context->mcuWidth != 8 || context->mcuHeight != 8) {
        return 0;
    }
    McuPlacement placement;
    if (!PlaceMcu(context, 1, &placement)) {
        return 0;
    }
    ByteStream* source = context->source;
    PrefetchRasterLines(source, placement.firstLineStart, context->rowStride,
                        placement.rowsLeft < 8 ? placement.rowsLeft : 8);
    uint8_t* block = mcu->blocks[0];
    // An MCU wholly inside the image and the raster is copied line by line:
    // readByte could not fail on any of its bytes. Every other MCU goes
    // through readByte, which gives the edge and failure cases their statuses.
    if (const uint8_t* top = WholeMcuTopLine<1>(context)) {
        for (uint32_t i = 0; i < 8; ++i) {
            std::memcpy(block + 8 * i, top - uint64_t{i} * context->rowStride, 8);
        }
        source->position = static_cast<uint32_t>(placement.firstLineStart - 7ull * context->rowStride + 8);
        return 1;
    }
    for (uint32_t i = 0; i < 8; ++i) {
        uint8_t* line = block + 8 * i;
        if (i >= placement.rowsLeft) {
            std::memcpy(line, line - 8, 8);  // below the image: repeat the bottom row
            continue;
        }
        const uint64_t lineStart = placement.firstLineStart - uint64_t{i} * context->rowStride;
        // A line that starts past the raster fails here without a status bit;
        // one that starts inside but runs out fails in readByte with 0x05.
        if (lineStart >= source->size) {
            return 0;
        }
        source->position = static_cast<uint32_t>(lineStart);
        for (uint32_t k = 0; k < placement.realCount; ++k) {
            if (!source->readByte(source, &line[k])) {
                return 0;
            }
        }
        for (uint32_t k = placement.realCount; k < 8; ++k) {
            line[k] = line[k - 1];
        }
    }
    return 1;
}
