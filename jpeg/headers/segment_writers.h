// Writers of the marker segments before the scan data. Each writes through the
// context's sink (big-endian 16-bit values, no byte stuffing) and returns 1, or
// 0 at the first sink operation that fails, after which it writes nothing more.
#pragma once

#include "context/encoder_context.h"

namespace quarnel {

// APP0: the JFIF 1.01 segment, no thumbnail, aspect ratio 1:1.
int WriteApp0(EncoderContext* context);

// DHT: two (grey) or four (colour) tables from DhtSource; builds the matching
// records of tables[4] and points the components' dcTable and acTable at them.
int WriteDht(EncoderContext* context, HuffmanTable* tables);

// DQT: one (grey) or two (colour) tables from DqtSource scaled by the quality;
// builds the matching records of tables[2] and sets the components' quantTable.
int WriteDqt(EncoderContext* context, QuantTable* tables);

// SOF0: sets frameWidth, frameHeight and the component ids, writes the frame header.
int WriteSof0(EncoderContext* context);

// DRI: the context's restart interval, in MCUs (written only when it is above 0).
int WriteDri(EncoderContext* context);

// SOS header of the single interleaved scan over all components.
int WriteSosHeader(EncoderContext* context);

}  // namespace quarnel
