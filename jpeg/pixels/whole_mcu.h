// Where a fetch finds an MCU in the raster, and asking for its lines ahead of time.
#pragma once

#include <cstdint>

#include "context/encoder_context.h"

// The MCU's place in the raster when all of it lies inside the image and the
// raster: the address of its top line (the highest, the raster being
// bottom-up), or null. Only such MCUs are read with vector loads.
template <uint32_t BytesPerPixel>
inline const uint8_t* WholeMcuTopLine(const EncoderContext* context) {
    const uint32_t mcuRow = McuRowOf(context, context->mcuIndex);
    const uint32_t mcuColumn = context->mcuIndex - mcuRow * context->mcusPerRow;
    const uint64_t x0 = uint64_t{mcuColumn} * context->mcuWidth;
    const uint64_t y0 = uint64_t{mcuRow} * context->mcuHeight;
    if (x0 + context->mcuWidth > context->width || y0 + context->mcuHeight > context->height) {
        return nullptr;
    }
    const uint64_t topStart = uint64_t{context->sourceStart} +
                              (context->height - 1 - y0) * uint64_t{context->rowStride} +
                              x0 * BytesPerPixel;
    // The top line has the highest address: if it ends inside the raster, every line does.
    if (topStart + uint64_t{context->mcuWidth} * BytesPerPixel > context->source->size) {
        return nullptr;
    }
    return context->source->data + topStart;
}

// Every fetch reads the raster MCU by MCU, a few bytes of 8 or 16 lines at a
// time, a pattern the hardware prefetchers follow poorly; asking for each line
// a few MCUs ahead keeps the fetch from waiting on memory. A prefetch is a
// hint, not a load: it never faults, even for an address past the raster,
// and the addresses are worked out as integers, never as pointers outside it.
inline constexpr uint32_t kPrefetchAhead = 512;

inline void PrefetchLines(uintptr_t top, uint32_t stride, uint32_t lines) {
    uintptr_t line = top + kPrefetchAhead;
    for (uint32_t i = 0; i < lines; ++i, line -= stride) {
        __builtin_prefetch(reinterpret_cast<const void*>(line));
    }
}

inline void PrefetchMcuLines(const uint8_t* top, uint32_t stride, uint32_t lines) {
    PrefetchLines(reinterpret_cast<uintptr_t>(top), stride, lines);
}

// The lines of an MCU that the portable fetch functions are about to read,
// from the raster offset of its top line; nothing is read.
inline void PrefetchRasterLines(const ByteStream* source, uint64_t topLineStart, uint32_t stride,
                                uint32_t lines) {
    PrefetchLines(reinterpret_cast<uintptr_t>(source->data) + static_cast<uintptr_t>(topLineStart),
                  stride, lines);
}
