#include <cstddef>
#include <cstring>

#include "context/encode_status.h"
#include "pixels/fetch_mcu.h"
#include "pixels/mcu_placement.h"
#include "pixels/whole_mcu.h"

namespace quarnel {

int FetchMcuGrey8(EncoderContext* context, McuBuffer* mcu) {
    if (context->mcuWidth != 8 || context->mcuHeight != 8) {
        return 0;
    }
    McuPlacement placement;
    if (!PlaceMcu(context, 1, &placement)) {
        return 0;
    }
    PrefetchRasterLines(context, placement.firstLineStart,
                        placement.rowsLeft < 8 ? placement.rowsLeft : 8);
    uint8_t* block = mcu->blocks[0];
    // An MCU wholly inside the image and the window is copied line by line.
    // Every other MCU is read byte by byte, which gives the edge and failure
    // cases their statuses.
    if (const uint8_t* top = WholeMcuTopLine<1>(context)) {
        for (uint32_t i = 0; i < 8; ++i) {
            std::memcpy(block + 8 * i, top + static_cast<ptrdiff_t>(i) * context->rowStep, 8);
        }
        return 1;
    }
    for (uint32_t i = 0; i < 8; ++i) {
        uint8_t* line = block + 8 * i;
        if (i >= placement.rowsLeft) {
            std::memcpy(line, line - 8, 8);  // below the image: repeat the bottom row
            continue;
        }
        const uint64_t lineStart = LineBelow(context, placement.firstLineStart, i);
        // A line that starts past the window fails without a status bit; one
        // that starts inside but runs out fails at its first missing byte
        // with 0x05, as a memory stream does when its buffer ends.
        if (lineStart >= context->rasterSize) {
            return 0;
        }
        if (context->rasterSize - lineStart < placement.realCount) {
            *context->status |= kStatusBufferEnd;
            return 0;
        }
        std::memcpy(line, context->rasterData + lineStart, placement.realCount);
        for (uint32_t k = placement.realCount; k < 8; ++k) {
            line[k] = line[k - 1];
        }
    }
    return 1;
}

}  // namespace quarnel
