#pragma once

#include <cstdint>

#include "context/encoder_context.h"

namespace quarnel {

// Where MCU number mcuIndex lies in the image and in the raster window.
struct McuPlacement {
    uint32_t x0;         // first image column
    uint32_t rowsLeft;   // image rows from the MCU's first row to the bottom of the image
    uint32_t realCount;  // image columns the MCU covers; the rest repeat the last one
    // Window offset of MCU line 0 (the image row nearest the top); line i
    // lies i * rowStep further. 64-bit two's complement: an offset outside
    // the window, below it included, is larger than the window's size.
    uint64_t firstLineStart;
};

// The window offset of image row y.
inline uint64_t LineOffset(const EncoderContext* context, uint64_t y) {
    return static_cast<uint64_t>(context->firstRowOffset) +
           y * static_cast<uint64_t>(context->rowStep);
}

// The window offset of line i below the one at `offset`.
inline uint64_t LineBelow(const EncoderContext* context, uint64_t offset, uint32_t i) {
    return offset + uint64_t{i} * static_cast<uint64_t>(context->rowStep);
}

// Returns false for an MCU outside the image, which the MCU loop never asks for.
inline bool PlaceMcu(const EncoderContext* context, uint32_t bytesPerPixel,
                     McuPlacement* placement) {
    const uint32_t mcuRow = McuRowOf(context, context->mcuIndex);
    const uint32_t mcuColumn = context->mcuIndex - mcuRow * context->mcusPerRow;
    const uint64_t x0 = uint64_t{mcuColumn} * context->mcuWidth;
    const uint64_t y0 = uint64_t{mcuRow} * context->mcuHeight;
    if (x0 >= context->width || y0 >= context->height) {
        return false;
    }
    placement->x0 = static_cast<uint32_t>(x0);
    placement->rowsLeft = static_cast<uint32_t>(context->height - y0);
    placement->realCount = x0 + context->mcuWidth > context->width
                               ? static_cast<uint32_t>(context->width - x0)
                               : context->mcuWidth;
    placement->firstLineStart = LineOffset(context, y0) + x0 * bytesPerPixel;
    return true;
}

}  // namespace quarnel
