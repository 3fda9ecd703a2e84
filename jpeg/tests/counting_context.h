// A context whose sink counts the bytes it is given, with the status word it
// reports into: how a stage test sets up a stage to run on its own.
#pragma once

#include <cstdint>

#include "context/encode_status.h"
#include "context/encoder_context.h"
#include "core/image_setup.h"
#include "stream/byte_stream.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

struct CountingContext {
    CountingContext() {
        InitCountingStream(&sink, &status);
        context.sink = &sink;
        context.status = &status;
    }
    // The context points at the members: a copy would point at the original's.
    CountingContext(const CountingContext&) = delete;
    CountingContext& operator=(const CountingContext&) = delete;

    uint16_t status = kStatusBase;
    ByteStream sink;
    EncoderContext context = {};
};

// The window of a whole bottom-up raster of `size` bytes, as Jpeg_EncodeStart
// hands its raster over (the context's width and height set): the top row is
// the last one in memory, each next row a stride lower.
inline void SetBottomUpRaster(EncoderContext* context, const uint8_t* data, uint64_t size,
                              uint16_t bitsPerPixel) {
    const int64_t rowStride = BottomUpRowStride(context->width, bitsPerPixel);
    SetRasterWindow(context, data, size, (int64_t{context->height} - 1) * rowStride, -rowStride);
}
