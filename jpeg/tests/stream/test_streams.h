// Byte streams with all fourteen operations. The encoder's streams
// (InitMemoryStream, InitCountingStream) carry only the operations the
// encoder calls; the tests also read streams back, seek, and write single
// bits and 32-bit words, with the operations below, which the shipped library
// does not contain.
#pragma once

#include <cstdint>

#include "stream/byte_stream.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

// InitMemoryStream, and every other operation filled in.
void InitMemoryStreamForTests(ByteStream* stream, uint8_t* data, uint32_t size, uint16_t* status);

// InitCountingStream, and every other operation filled in: reads fail, the
// writes count what a memory stream would store.
void InitCountingStreamForTests(ByteStream* stream, uint16_t* status);
