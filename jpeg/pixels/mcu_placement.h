#pragma once

#include <cstdint>

#include "context/encoder_context.h"

// Where MCU number mcuIndex lies in the image and in the bottom-up raster.
struct McuPlacement {
    uint32_t x0;         // first image column
    uint32_t rowsLeft;   // image rows from the MCU's first row to the bottom of the image
    uint32_t realCount;  // image columns the MCU covers; the rest repeat the last one
    // Raster offset of MCU line 0 (the image row nearest the top, the highest
    // address); line i lies i * rowStride lower. 64-bit: with a large image
    // the offset exceeds 32 bits and must not wrap back into the buffer.
    uint64_t firstLineStart;
};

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
    placement->firstLineStart = uint64_t{context->sourceStart} +
                                uint64_t{placement->rowsLeft - 1} * context->rowStride +
                                x0 * bytesPerPixel;
    return true;
}
