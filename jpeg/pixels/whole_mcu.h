// Where a fetch finds an MCU in the raster, and asking for its lines ahead of time.
#pragma once

#include <cstdint>

#include "context/encoder_context.h"
#include "pixels/mcu_placement.h"

namespace quarnel {

// The MCU's place in the raster when all of it lies inside the image and the
// raster window: the address of its top line, or null. Only such MCUs are
// read with vector loads.
template <uint32_t BytesPerPixel>
inline const uint8_t* WholeMcuTopLine(const EncoderContext* context) {
    const uint32_t mcuRow = McuRowOf(context, context->mcuIndex);
    const uint32_t mcuColumn = context->mcuIndex - mcuRow * context->mcusPerRow;
    const uint64_t x0 = uint64_t{mcuColumn} * context->mcuWidth;
    const uint64_t y0 = uint64_t{mcuRow} * context->mcuHeight;
    if (x0 + context->mcuWidth > context->width || y0 + context->mcuHeight > context->height) {
        return nullptr;
    }
    const uint64_t lineBytes = uint64_t{context->mcuWidth} * BytesPerPixel;
    const uint64_t topStart = LineOffset(context, y0) + x0 * BytesPerPixel;
    // Lines lie at equal steps, so the first and the last bound them all.
    const uint64_t bottomStart = LineBelow(context, topStart, context->mcuHeight - 1);
    if (topStart > context->rasterSize || context->rasterSize - topStart < lineBytes ||
        bottomStart > context->rasterSize || context->rasterSize - bottomStart < lineBytes) {
        return nullptr;
    }
    return context->rasterData + topStart;
}

// Every fetch reads the raster MCU by MCU, a few bytes of 8 or 16 lines at a
// time, a pattern the hardware prefetchers follow poorly; asking for each line
// a few MCUs ahead keeps the fetch from waiting on memory. A prefetch is a
// hint, not a load: it never faults, even for an address past the raster,
// and the addresses are worked out as integers, never as pointers outside it.
inline constexpr uint32_t kPrefetchAhead = 512;

inline void PrefetchLines(uintptr_t top, int64_t step, uint32_t lines) {
    uintptr_t line = top + kPrefetchAhead;
    for (uint32_t i = 0; i < lines; ++i, line += static_cast<uintptr_t>(step)) {
        __builtin_prefetch(reinterpret_cast<const void*>(line));
    }
}

inline void PrefetchMcuLines(const uint8_t* top, int64_t step, uint32_t lines) {
    PrefetchLines(reinterpret_cast<uintptr_t>(top), step, lines);
}

// The lines of an MCU that the portable fetch functions are about to read,
// from the raster offset of its top line; nothing is read.
inline void PrefetchRasterLines(const EncoderContext* context, uint64_t topLineStart,
                                uint32_t lines) {
    PrefetchLines(reinterpret_cast<uintptr_t>(context->rasterData) +
                      static_cast<uintptr_t>(topLineStart),
                  context->rowStep, lines);
}

}  // namespace quarnel
