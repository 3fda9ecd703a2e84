// Test rasters in every format the library accepts, with the picture that the
// library should see, and helpers for whole encoding calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "quarnel.h"

// Colour of image pixel (x, y), y counted from the top.
using PixelColour = std::function<std::array<uint8_t, 3>(uint32_t x, uint32_t y)>;

struct TestImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerPixel = 24;
    uint8_t pixelOrder = 0;
    uint32_t rowStride = 0;
    std::vector<uint8_t> raster;  // bottom-up, rows padded to 4 bytes with junk bytes
    // The picture as the library must read it, top row first: R, G, B per pixel,
    // or one grey byte per pixel for 8 bits. 16-bit channels are field * 8.
    std::vector<uint8_t> reference;

    uint32_t BytesPerPixel() const { return bitsPerPixel / 8u; }
    // The last row need not be padded: the shortest raster that holds the image.
    uint32_t MinimalSize() const { return (height - 1) * rowStride + width * BytesPerPixel(); }
    bool IsGrey() const { return bitsPerPixel == 8; }
};

// Builds a raster of the given format; for 8 bits the red channel is the grey value.
TestImage MakeImage(uint32_t width, uint32_t height, uint16_t bitsPerPixel, uint8_t pixelOrder,
                    const PixelColour& colour);

// Smooth colour gradients with a gentle ripple: high fidelity at every sampling mode.
std::array<uint8_t, 3> SmoothColour(uint32_t x, uint32_t y);

JpegEncodeParams ParamsFor(const TestImage& image, uint8_t quality, uint8_t sampling);

// The same settings as the band interface and segments take them.
QuarnelImage ImageFor(const TestImage& image, uint8_t quality, uint8_t sampling, uint8_t mode);

struct EncodeResult {
    uint16_t countStatus = 0;
    uint32_t countedLength = 0;
    uint16_t writeStatus = 0;
    std::vector<uint8_t> stream;  // the written bytes, dstSize of them
};

// A counting pass, then a writing pass into a buffer of exactly the counted length.
EncodeResult CountThenWrite(JpegEncodeParams params);

// One marker segment of a stream's header part.
struct Segment {
    uint8_t marker;
    size_t offset;                  // of the marker's FF
    std::vector<uint8_t> contents;  // after the length field
};

// The marker segments after SOI, up to and including SOS. Reading stops
// early at a byte that is not a marker or at a segment that runs past the
// stream, so a caller compares what it got with what it expects.
std::vector<Segment> SplitSegments(const std::vector<uint8_t>& stream);

// Where a finished stream's parts lie, read from its own markers, and the
// status a writing pass gives when its output ends at each byte. The scan is
// decoded with the stream's DHT tables (codes by T.81 Annex C, blocks by
// F.2.2) to find whether its bits end inside a byte: that byte, filled with
// 1-bits, is the final pad byte, which the documented codes set apart from
// the rest of the scan data.
struct StreamLayout {
    std::string error;  // empty when the stream was read to its end
    // Each header segment, SOI and the SOS header among them: its end (one
    // past its last byte) and the code of an output ending inside it.
    std::vector<std::pair<size_t, uint16_t>> segmentEnds;
    size_t scanDataEnd = 0;  // the pad byte's offset, or EOI's when the bits end on a byte
    size_t length = 0;

    // The status of a writing pass whose output holds `capacity` bytes, less
    // than the stream's length: the code of the part holding the first byte
    // that does not fit.
    uint16_t StatusForCapacity(size_t capacity) const;
};

StreamLayout ReadStreamLayout(const std::vector<uint8_t>& stream);
