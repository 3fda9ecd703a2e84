// A context whose sink counts the bytes it is given, with the status word it
// reports into: how a stage test sets up a stage to run on its own.
#pragma once

#include <cstdint>

#include "context/encode_status.h"
#include "context/encoder_context.h"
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
