/*
 * Writes the restart interval segment, whose length 4 counts itself and the interval, stopping at
 * the first failed write.
 */
#include "headers/segment_writers.h"

#include "stream/byte_stream.h"

namespace quarnel {

int WriteDri(EncoderContext* context) {
    ByteStream* sink = context->sink;
    return sink->write16(sink, 0xFFDD) && sink->write16(sink, 4) &&
           sink->write16(sink, context->restartInterval);
}

}  // namespace quarnel
