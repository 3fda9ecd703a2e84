/*
 * Builds test rasters with their expected pictures, runs the encoder on them, and reads finished
 * JPEG streams back to work out where their parts end. MakeImage writes the raster and the
 * reference side by side, and ParamsFor and ImageFor turn the result into encoder settings.
 * ReadStreamLayout splits the header into segments, builds decoding tables from them and walks the
 * scan bit by bit without reconstructing pixels. The offsets it records let StatusForCapacity
 * predict the status for a too small output buffer, which holds only for a layout whose error is
 * empty.
 */
#include "test_images.h"

#include <algorithm>
#include <cmath>
#include <map>

TestImage MakeImage(uint32_t width, uint32_t height, uint16_t bitsPerPixel, uint8_t pixelOrder,
                    const PixelColour& colour) {
    TestImage image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bitsPerPixel;
    image.pixelOrder = pixelOrder;
    // Row bits are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which makes
    // 4 words or 16 bytes, one of them padding.
    image.rowStride = ((width * bitsPerPixel + 31) / 32) * 4;
    // Padding and unused bytes hold junk that must not reach the picture.
    image.raster.assign(size_t{image.rowStride} * height, 0x5A);
    const uint32_t channels = bitsPerPixel == 8 ? 1 : 3;
    image.reference.resize(size_t{width} * height * channels);
    const bool blueFirst = pixelOrder == 1;

    for (uint32_t y = 0; y < height; ++y) {
        // The raster is stored bottom-up while colour and reference count from the top, so y = 0
        // goes to the last row in memory.
        uint8_t* row = image.raster.data() + size_t{height - 1 - y} * image.rowStride;
        for (uint32_t x = 0; x < width; ++x) {
            std::array<uint8_t, 3> rgb = colour(x, y);
            uint8_t* pixel = row + size_t{x} * (bitsPerPixel / 8);
            uint8_t* reference = image.reference.data() + (size_t{y} * width + x) * channels;
            switch (bitsPerPixel) {
                case 8:
                    pixel[0] = rgb[0];
                    reference[0] = rgb[0];
                    break;
                case 16: {
                    // Five bits per channel survive, so the reference is built from the reduced
                    // value, not from the colour asked for: 207 >> 3 is 25, and the reference gets
                    // 25 * 8 = 200.
                    const uint32_t r = rgb[0] >> 3, g = rgb[1] >> 3, b = rgb[2] >> 3;
                    uint32_t value =
                        blueFirst ? (b | (g << 5) | (r << 10)) : (r | (g << 5) | (b << 10));
                    value |= ((x + y) & 1u) << 15;  // the unused top bit carries junk
                    // The 16-bit value is stored low byte first, whatever the byte order of the
                    // machine running the test.
                    pixel[0] = static_cast<uint8_t>(value);
                    pixel[1] = static_cast<uint8_t>(value >> 8);
                    reference[0] = static_cast<uint8_t>(r << 3);
                    reference[1] = static_cast<uint8_t>(g << 3);
                    reference[2] = static_cast<uint8_t>(b << 3);
                    break;
                }
                // 24 and 32 bits share this layout and differ in the fourth byte, which is absent
                // from the reference.
                default:
                    pixel[0] = blueFirst ? rgb[2] : rgb[0];
                    pixel[1] = rgb[1];
                    pixel[2] = blueFirst ? rgb[0] : rgb[2];
                    if (bitsPerPixel == 32) {
                        pixel[3] = 0xA7;
                    }
                    reference[0] = rgb[0];
                    reference[1] = rgb[1];
                    reference[2] = rgb[2];
                    break;
            }
        }
    }
    return image;
}

std::array<uint8_t, 3> SmoothColour(uint32_t x, uint32_t y) {
    const double ripple = 12.0 * std::sin(x * 0.21) * std::cos(y * 0.17);
    // Converting a double outside the range of uint8_t is undefined, so values are clamped first.
    // At x = 100 red would be 340 give or take 12 and becomes 255.
    auto channel = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    return {channel(40 + 3.0 * x + ripple), channel(200 - 2.5 * y + ripple),
            channel(90 + 1.5 * (x + y) - ripple)};
}

QuarnelImage ImageFor(const TestImage& image, uint8_t quality, uint8_t sampling, uint8_t mode) {
    QuarnelImage settings = {};
    settings.width = image.width;
    settings.height = image.height;
    settings.bitsPerPixel = image.bitsPerPixel;
    settings.quality = quality;
    settings.sampling = sampling;
    settings.pixelOrder = image.pixelOrder;
    settings.mode = mode;
    return settings;
}

JpegEncodeParams ParamsFor(const TestImage& image, uint8_t quality, uint8_t sampling) {
    JpegEncodeParams params = {};
    // The parameters point into the image's raster, so the image must outlive them and its raster
    // must not be reallocated meanwhile.
    params.srcData = image.raster.data();
    params.srcSize = static_cast<uint32_t>(image.raster.size());
    params.width = image.width;
    params.height = image.height;
    params.bitsPerPixel = image.bitsPerPixel;
    params.quality = quality;
    params.sampling = sampling;
    params.pixelOrder = image.pixelOrder;
    return params;
}

// The parameters are taken by value, so the caller's copy keeps its own destination fields. If
// counting fails, the stream stays empty and writeStatus stays 0, so countStatus has to be checked
// first.
EncodeResult CountThenWrite(JpegEncodeParams params) {
    EncodeResult result;
    params.dstData = nullptr;
    result.countStatus = Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT);
    result.countedLength = params.dstSize;
    if (result.countStatus != 0) {
        return result;
    }
    result.stream.assign(result.countedLength, 0);
    params.dstData = result.stream.data();
    params.dstSize = result.countedLength;
    result.writeStatus = Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE);
    // The writing pass reports its length in dstSize too, and the vector is cut to it, so a stream
    // shorter than the counted length shows up in its size.
    result.stream.resize(params.dstSize);
    return result;
}

namespace {

// Reads the entropy-coded bits of a scan, dropping the 0x00 stuffed after
// each 0xFF, up to the first marker.
class ScanBitReader {
public:
    // The stream is held by reference and must outlive the reader. The start must be the first
    // byte after the SOS header.
    ScanBitReader(const std::vector<uint8_t>& stream, size_t start)
        : stream_(stream), offset_(start) {}

    // The next bit, or -1 at a marker or the end of the stream.
    int Bit() {
        if (bitsLeft_ == 0) {
            // Two bytes must remain, because a 0xFF can be judged only with its successor. A lone
            // last byte therefore counts as the end.
            if (offset_ + 1 >= stream_.size()) {
                return -1;
            }
            // The offset is left on the marker, so nextOffset() then gives the marker's position.
            if (stream_[offset_] == 0xFF && stream_[offset_ + 1] != 0x00) {
                return -1;
            }
            byteOffset_ = offset_;
            byte_ = stream_[offset_];
            // Stuffing is skipped when the byte is loaded, so it is never counted in consumed_.
            offset_ += byte_ == 0xFF ? 2 : 1;
            bitsLeft_ = 8;
        }
        --bitsLeft_;
        ++consumed_;
        return (byte_ >> bitsLeft_) & 1;
    }

    // The value of the next `count` bits, or -1 if they run into a marker.
    int32_t Bits(int count) {
        // A count of 0 consumes nothing and returns 0, which callers must not take for a failure.
        int32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const int bit = Bit();
            if (bit < 0) {
                return -1;
            }
            value = (value << 1) | bit;
        }
        return value;
    }

    uint64_t consumed() const { return consumed_; }
    size_t byteOffset() const { return byteOffset_; }  // of the byte the last bit came from
    size_t nextOffset() const { return offset_; }      // past that byte and its stuffing
    int bitsLeft() const { return bitsLeft_; }
    uint8_t byte() const { return byte_; }

private:
    const std::vector<uint8_t>& stream_;
    size_t offset_;
    size_t byteOffset_ = 0;
    uint8_t byte_ = 0;
    int bitsLeft_ = 0;
    uint64_t consumed_ = 0;
};

// One DHT table as a map from (code length, code) to symbol, T.81 Annex C:
// codes of one length are consecutive, and each length step doubles the code.
using DecodingTable = std::map<std::pair<int, uint32_t>, uint8_t>;

// The next symbol, or -1 when no code of up to 16 bits matches.
int DecodeSymbol(ScanBitReader& reader, const DecodingTable& table) {
    // The code grows by one bit per step and is looked up together with its length, since 0 and 00
    // have the same value but are different codes.
    uint32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
        const int bit = reader.Bit();
        if (bit < 0) {
            return -1;
        }
        code = (code << 1) | static_cast<uint32_t>(bit);
        const auto found = table.find({length, code});
        if (found != table.end()) {
            return found->second;
        }
    }
    return -1;
}

// Skips one block's DC and AC data (T.81 F.2.2); false if it does not decode.
bool SkipBlock(ScanBitReader& reader, const DecodingTable& dc, const DecodingTable& ac) {
    const int size = DecodeSymbol(reader, dc);
    // The size symbol says how many extra bits follow. They are read just to move on, and a DC
    // size above 11 is rejected.
    if (size < 0 || size > 11 || reader.Bits(size) < 0) {
        return false;
    }
    for (int k = 1; k < 64;) {
        const int runSize = DecodeSymbol(reader, ac);
        if (runSize < 0) {
            return false;
        }
        // The high four bits are the number of zero coefficients to skip, the low four the size of
        // the next one. At k = 1, symbol 0x23 skips to k = 3, reads 3 bits and goes on at k = 4.
        const int run = runSize >> 4;
        const int acSize = runSize & 15;
        if (acSize == 0) {
            if (run != 15) {
                return true;  // EOB
            }
            // Run 15 with size 0 stands for sixteen zeros and does not end the block.
            k += 16;
            continue;
        }
        k += run;
        // A run may not carry the coefficient index past 63, the last one in a block.
        if (k > 63 || reader.Bits(acSize) < 0) {
            return false;
        }
        ++k;
    }
    return true;
}

}  // namespace

std::vector<Segment> SplitSegments(const std::vector<uint8_t>& stream) {
    std::vector<Segment> segments;
    // Reading starts behind the two SOI bytes, which ReadStreamLayout has checked before it calls
    // this.
    size_t at = 2;
    while (at + 4 <= stream.size() && stream[at] == 0xFF) {
        const uint8_t marker = stream[at + 1];
        // The length field counts its own two bytes but not the marker. A segment at 20 with
        // length 67 ends at 89 and has 65 bytes of contents. Lengths 0 and 1 cannot cover the
        // field itself and stop the loop.
        const size_t end = at + 2 + ((size_t{stream[at + 2]} << 8) | stream[at + 3]);
        if (end > stream.size() || end < at + 4) {
            break;
        }
        segments.push_back({marker, at, {stream.begin() + at + 4, stream.begin() + end}});
        at = end;
        // Entropy-coded data follows SOS, and it has no length field to step over.
        if (marker == 0xDA) {
            break;
        }
    }
    return segments;
}

StreamLayout ReadStreamLayout(const std::vector<uint8_t>& stream) {
    StreamLayout layout;
    layout.length = stream.size();
    if (stream.size() < 4 || stream[0] != 0xFF || stream[1] != 0xD8) {
        layout.error = "no SOI";
        return layout;
    }
    layout.segmentEnds.push_back({2, QUARNEL_STATUS_SOI_EOI_BUFFER_END});
    const std::vector<Segment> segments = SplitSegments(stream);
    if (segments.empty() || segments.back().marker != 0xDA) {
        layout.error = "the header does not end in SOS";
        return layout;
    }

    std::map<int, DecodingTable> tables;  // by Tc * 16 + Th
    struct FrameComponent {
        int id, h, v;
    };
    std::vector<FrameComponent> frame;
    uint32_t width = 0, height = 0;
    for (const Segment& segment : segments) {
        const uint8_t* contents = segment.contents.data();
        const size_t contentSize = segment.contents.size();
        uint16_t status = 0;
        switch (segment.marker) {
            case 0xE0:
                status = QUARNEL_STATUS_APP0_BUFFER_END;
                break;
            case 0xC4:
                status = QUARNEL_STATUS_DHT_BUFFER_END;
                // One DHT segment may hold several tables: a class and identifier byte, sixteen
                // counts, one for each code length, then the symbols in code order.
                for (size_t t = 0; t + 17 <= contentSize;) {
                    DecodingTable& table = tables[contents[t]];
                    size_t value = t + 17;
                    uint32_t code = 0;
                    for (int length = 1; length <= 16; ++length) {
                        for (int i = 0; i < contents[t + length] && value < contentSize; ++i) {
                            table[{length, code++}] = contents[value++];
                        }
                        // With no codes of length 1 and two of length 2, those are 00 and 01. The
                        // counter then stands at 2 and doubles to 4, so the first code of length 3
                        // is 100.
                        code <<= 1;
                    }
                    t = value;
                }
                break;
            case 0xDB:
                status = QUARNEL_STATUS_DQT_BUFFER_END;
                break;
            case 0xC0:
                status = QUARNEL_STATUS_SOF0_BUFFER_END;
                // The byte at index 0 is the sample precision, which is not needed here. Height
                // comes before width, both high byte first.
                height = (uint32_t{contents[1]} << 8) | contents[2];
                width = (uint32_t{contents[3]} << 8) | contents[4];
                for (int c = 0; c < contents[5]; ++c) {
                    const uint8_t* entry = contents + 6 + 3 * c;
                    frame.push_back({entry[0], entry[1] >> 4, entry[1] & 15});
                }
                break;
            case 0xDA:
                status = QUARNEL_STATUS_SCAN_BUFFER_END;
                break;
            default:
                layout.error = "unexpected marker " + std::to_string(segment.marker);
                return layout;
        }
        layout.segmentEnds.push_back({segment.offset + 4 + contentSize, status});
    }

    // The scan's components with their DC and AC tables, in MCU order.
    const std::vector<uint8_t>& sos = segments.back().contents;
    struct ScanComponent {
        int blocksPerMcu;
        const DecodingTable* dc;
        const DecodingTable* ac;
    };
    std::vector<ScanComponent> scan;
    int maxH = 1, maxV = 1;
    for (const FrameComponent& c : frame) {
        maxH = std::max(maxH, c.h);
        maxV = std::max(maxV, c.v);
    }
    for (int s = 0; s < sos[0]; ++s) {
        const uint8_t id = sos[1 + 2 * s];
        const uint8_t selectors = sos[2 + 2 * s];
        for (const FrameComponent& c : frame) {
            if (c.id == id) {
                // The map keeps its elements in place as it grows, so these pointers stay valid. A
                // selector without a DHT table creates an empty one, in which no code matches, so
                // the scan is then reported as not decoding.
                scan.push_back({sos[0] == 1 ? 1 : c.h * c.v, &tables[selectors >> 4],
                                &tables[0x10 | (selectors & 15)]});
            }
        }
    }
    // One component alone is coded block by block (T.81 A.2.2).
    const uint32_t mcuWidth = 8 * (scan.size() == 1 ? 1 : maxH);
    // Partial MCUs at the right and bottom edges count as whole ones: with 16 by 16 MCUs, a 17 by
    // 17 image has four.
    const uint32_t mcuHeight = 8 * (scan.size() == 1 ? 1 : maxV);
    const uint64_t mcuCount = uint64_t{(width + mcuWidth - 1) / mcuWidth} *
                              ((height + mcuHeight - 1) / mcuHeight);
    ScanBitReader reader(stream, layout.segmentEnds.back().first);
    for (uint64_t mcu = 0; mcu < mcuCount; ++mcu) {
        for (const ScanComponent& c : scan) {
            for (int b = 0; b < c.blocksPerMcu; ++b) {
                if (!SkipBlock(reader, *c.dc, *c.ac)) {
                    layout.error = "scan does not decode in MCU " + std::to_string(mcu);
                    return layout;
                }
            }
        }
    }
    const bool padded = reader.consumed() % 8 != 0;
    // The unread low bits of the last byte are the padding. After 13 bits, 3 are left and the mask
    // is 7. When the bits end on a byte, the mask is 0 and the test passes.
    const uint32_t padBits = (1u << reader.bitsLeft()) - 1;
    if ((reader.byte() & padBits) != padBits) {
        layout.error = "the pad bits are not all 1";
        return layout;
    }
    const size_t eoi = reader.nextOffset();
    // EOI must be the last two bytes of the stream, so data after it is an error as well.
    if (eoi + 2 != stream.size() || stream[eoi] != 0xFF || stream[eoi + 1] != 0xD9) {
        layout.error = "no EOI right after the scan";
        return layout;
    }
    layout.scanDataEnd = padded ? reader.byteOffset() : eoi;
    return layout;
}

uint16_t StreamLayout::StatusForCapacity(size_t capacity) const {
    for (const auto& [end, status] : segmentEnds) {
        // The ends are in ascending order, so the first one above the capacity belongs to the part
        // holding the byte at that offset.
        if (capacity < end) {
            return status;
        }
    }
    if (capacity < scanDataEnd) {
        return QUARNEL_STATUS_SCAN_FAILED;
    }
    // With the pad byte at 500, EOI at 501 and length 503, capacity 499 fails in the scan data,
    // 500 at the pad byte and 501 in EOI. When the bits end on a byte, scanDataEnd is EOI's offset
    // and this case cannot occur.
    if (capacity + 2 < length) {
        return QUARNEL_STATUS_SCAN_BUFFER_END;  // the pad byte or its stuffed 0x00
    }
    return QUARNEL_STATUS_SOI_EOI_BUFFER_END;
}
