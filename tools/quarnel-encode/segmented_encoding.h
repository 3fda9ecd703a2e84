// Encodes one image with several threads: its MCU rows are cut into segments of about a band
// each, which worker threads encode at once (Quarnel_StartSegment) and place in the stream
// (Quarnel_PlaceSegment), while the calling thread fetches the rows, hands each segment its
// rows (where they lie in a mapped input, else a copy of its own), and hands each placed part
// of the stream on in order. The bytes are those of
// one encoder. Memory stays bounded: at most two segments a thread are in flight.
#pragma once

#include "input/image_bands.h"
#include "jpeg_encoding.h"

// Encodes `image`, its rows taken from `bands`, with `threads` worker threads (at least 2),
// handing each piece of the stream to `write` in order. Falls back to no thread when the
// image has a single segment or no thread can be started.
EncodeOutcome EncodeInSegments(const ImageDescription& image, ImageBands& bands,
                               const EncodeSettings& settings, unsigned threads,
                               BandEncoder& fallback, const PieceWriter& write);
