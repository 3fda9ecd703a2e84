/*
 * Checks the JPEG header segments and the tables derived while writing them. The HeaderSegments
 * tests encode small uniform images through the entry point, split the stream into marker segments
 * and compare these with hand-worked layouts or with Annex K tables typed in below. The
 * DerivedTables tests call WriteDht and WriteDqt directly, mostly through TableFixture, and
 * inspect the Huffman codes, the divisors and the component pointers they leave in the context.
 * ZigzagWalk works out the coefficient order on its own, so neither the typed order nor the
 * library's is checked against itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "api/jpeg_encode_start.h"
#include "context/block_layout.h"
#include "context/encode_status.h"
#include "counting_context.h"
#include "headers/segment_writers.h"
#include "huffman/block_coder.h"
#include "pixels/fetch_mcu.h"
#include "test_images.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

// The zigzag path of T.81 Figure A.6, walked independently: anti-diagonals,
// upward (row decreasing) on even diagonals, downward on odd ones.
std::vector<int> ZigzagWalk() {
    // Row and column add up to d on diagonal d, which runs from 0 to 14 in an 8 x 8 block.
    // Diagonal 1 goes down through indices 1 and 8, diagonal 2 goes up through 16, 9 and 2. From
    // diagonal 8 on, part of the walk lies outside the block and is skipped.
    std::vector<int> order;
    for (int d = 0; d < 15; ++d) {
        for (int i = 0; i <= d; ++i) {
            const int row = d % 2 == 0 ? d - i : i;
            const int column = d - row;
            if (row < 8 && column < 8) {
                order.push_back(row * 8 + column);
            }
        }
    }
    return order;
}

// Encodes a uniform image through the entry point and returns the stream.
std::vector<uint8_t> EncodeUniform(uint16_t bitsPerPixel, uint8_t sampling, uint8_t quality,
                                   uint32_t width = 8, uint32_t height = 8) {
    // Rows are padded to whole 32-bit words: 8 pixels of 24 bits are 192 bits, or 24 bytes. The
    // raster must have this padded size, as the encoder steps through it by padded rows.
    const uint32_t stride = ((width * bitsPerPixel + 31) / 32) * 4;
    std::vector<uint8_t> raster(size_t{stride} * height, 100);
    JpegEncodeParams params = {};
    params.srcData = raster.data();
    params.srcSize = static_cast<uint32_t>(raster.size());
    params.width = width;
    params.height = height;
    params.bitsPerPixel = bitsPerPixel;
    params.quality = quality;
    params.sampling = sampling;
    std::vector<uint8_t> out(4096);
    params.dstData = out.data();
    // dstSize goes in as the capacity of the buffer and comes back as the length of the stream,
    // which is why the vector is cut to it after the call.
    params.dstSize = static_cast<uint32_t>(out.size());
    EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE), 0);
    out.resize(params.dstSize);
    return out;
}

TEST(HeaderSegments, GreyAndColourLayouts) {
    struct Case {
        uint16_t bitsPerPixel;
        uint8_t sampling;
        std::vector<std::pair<uint8_t, size_t>> markersAndLengths;  // marker, 2 + contents
        std::vector<uint8_t> sof0;
        std::vector<uint8_t> sos;
        size_t bytesBeforeScan;
    };
    // The lengths follow from the contents. A DC table entry takes 1 + 16 + 12 = 29 bytes and an
    // AC entry 1 + 16 + 162 = 179, so DHT is 2 + 208 = 210 for grey and 2 + 416 = 418 for colour.
    // A quantization table entry takes 65 bytes, giving 67 or 132. With SOI and two marker bytes
    // per segment, grey reaches the scan after 2 + 18 + 212 + 69 + 13 + 10 = 324 bytes.
    const Case cases[] = {
        {8,
         0,
         {{0xE0, 16}, {0xC4, 210}, {0xDB, 67}, {0xC0, 11}, {0xDA, 8}},
         {8, 0, 8, 0, 8, 1, 1, 0x11, 0},
         {1, 1, 0x00, 0, 63, 0},
         324},
        {24,
         0,
         {{0xE0, 16}, {0xC4, 418}, {0xDB, 132}, {0xC0, 17}, {0xDA, 12}},
         {8, 0, 8, 0, 8, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1},
         {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0},
         607},
        {16,
         1,
         {{0xE0, 16}, {0xC4, 418}, {0xDB, 132}, {0xC0, 17}, {0xDA, 12}},
         {8, 0, 8, 0, 8, 3, 1, 0x21, 0, 2, 0x11, 1, 3, 0x11, 1},
         {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0},
         607},
        {32,
         2,
         {{0xE0, 16}, {0xC4, 418}, {0xDB, 132}, {0xC0, 17}, {0xDA, 12}},
         {8, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1},
         {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0},
         607},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitsPerPixel) + " bits, sampling " +
                     std::to_string(c.sampling));
        const std::vector<uint8_t> stream = EncodeUniform(c.bitsPerPixel, c.sampling, 75);
        // The two extra bytes are the EOI marker; the check also keeps the indexing from both ends
        // of the stream in range.
        ASSERT_GE(stream.size(), c.bytesBeforeScan + 2);
        EXPECT_EQ(stream[0], 0xFF);
        EXPECT_EQ(stream[1], 0xD8);
        EXPECT_EQ(stream[stream.size() - 2], 0xFF);
        EXPECT_EQ(stream[stream.size() - 1], 0xD9);
        const std::vector<Segment> segments = SplitSegments(stream);
        // The split yields the five segments with a length field; SOI and EOI have none and are
        // checked by the bytes above.
        ASSERT_EQ(segments.size(), c.markersAndLengths.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].marker, c.markersAndLengths[i].first);
            EXPECT_EQ(segments[i].contents.size() + 2, c.markersAndLengths[i].second);
        }
        EXPECT_EQ(segments[0].contents,
                  (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
        EXPECT_EQ(segments[3].contents, c.sof0);
        EXPECT_EQ(segments[4].contents, c.sos);
        // The offset is that of the segment's 0xFF byte, so the marker and the length field add
        // two bytes each. For grey, 314 + 2 + 6 + 2 = 324, and the entropy-coded data begins
        // there.
        EXPECT_EQ(segments[4].offset + 2 + c.sos.size() + 2, c.bytesBeforeScan);
    }
}

// Quality scaling, values read back from the DQT segment at natural indices.
TEST(HeaderSegments, QualityScalesTheTables) {
    const std::vector<int> zigzag = ZigzagWalk();
    // Each table in the segment takes 65 bytes, an id byte and then 64 values in zigzag order, so
    // table 1 has its values from byte 66 on. Writing through the walk puts them back in row-major
    // order, where the expected entries can be looked up in K.1 and K.2.
    auto naturalTable = [&zigzag](const std::vector<uint8_t>& dqt, int table) {
        std::vector<int> natural(64);
        for (int z = 0; z < 64; ++z) {
            natural[zigzag[z]] = dqt[table * 65 + 1 + z];
        }
        return natural;
    };
    struct Case {
        uint8_t quality;
        int luma0, luma7, luma53, luma63;  // K.1 entries 16, 61, 121, 99
        int chroma0, chroma63;             // K.2 entries 17, 99
    };
    // The scale is 5000 / quality below 50 and 200 - 2 * quality from 50 on, in integer division.
    // An entry becomes (entry * scale + 50) / 100, held to 1..255. For quality 23 the scale is
    // 217: 61 gives 13287 / 100 = 132, and 121 gives 263, which is cut to 255.
    const Case cases[] = {
        {50, 16, 61, 121, 99, 17, 99},      // scale 100: the tables themselves
        {49, 16, 62, 123, 101, 17, 101},    // scale 5000/49 = 102
        {51, 16, 60, 119, 97, 17, 97},      // scale 98
        {100, 1, 1, 1, 1, 1, 1},            // scale 0 clamps to 1
        {1, 255, 255, 255, 255, 255, 255},  // scale 5000 clamps to 255
        {23, 35, 132, 255, 215, 37, 215},   // scale 217: 121 and 120 clamp
        {10, 80, 255, 255, 255, 85, 255},   // scale 500
        {90, 3, 12, 24, 20, 3, 20},         // scale 20
        {99, 1, 1, 2, 2, 1, 2},             // scale 2: 16, 61 and 17 clamp to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("quality " + std::to_string(c.quality));
        const std::vector<Segment> segments = SplitSegments(EncodeUniform(24, 2, c.quality));
        const std::vector<uint8_t>& dqt = segments[2].contents;
        ASSERT_EQ(dqt.size(), 130u);
        EXPECT_EQ(dqt[0], 0x00);
        EXPECT_EQ(dqt[65], 0x01);
        const std::vector<int> luma = naturalTable(dqt, 0);
        const std::vector<int> chroma = naturalTable(dqt, 1);
        EXPECT_EQ(luma[0], c.luma0);
        EXPECT_EQ(luma[7], c.luma7);
        EXPECT_EQ(luma[53], c.luma53);
        EXPECT_EQ(luma[63], c.luma63);
        EXPECT_EQ(chroma[0], c.chroma0);
        EXPECT_EQ(chroma[63], c.chroma63);
    }
    // Every quality up to 23 clamps some entry to 255, written as one 0xFF byte.
    for (uint8_t quality = 1; quality <= 23; ++quality) {
        const std::vector<Segment> segments = SplitSegments(EncodeUniform(8, 0, quality));
        const std::vector<uint8_t>& dqt = segments[2].contents;
        ASSERT_EQ(dqt.size(), 65u);
        EXPECT_NE(std::count(dqt.begin() + 1, dqt.end(), 0xFF), 0) << int(quality);
    }
}

// clang-format off
// ITU T.81 Annex K, typed here from the standard's tables, independently of
// the library's own copies. Tables K.1 and K.2: the quantization tables, in
// natural (row-major) order.
constexpr uint8_t kTableK1[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,
    12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,
    14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,
    24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99,
};
constexpr uint8_t kTableK2[64] = {
    17, 18, 24, 47, 99, 99, 99, 99,
    18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
};

// Figure A.6: the natural index of each zigzag position.
constexpr uint8_t kFigureA6[64] = {
    0,  1,  8,  16, 9,  2,  3,  10,
    17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34,
    27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46,
    53, 60, 61, 54, 47, 55, 62, 63,
};

// Tables K.3 to K.6 as DHT table entries: Tc * 16 + Th, BITS (the number of
// codes of each length 1 to 16), then HUFFVAL in code order, one line per
// code length.
const std::vector<uint8_t> kTableK3 = {
    0x00,                                                                    // DC, id 0
    0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,                          // BITS
    0x00,                                                                    // 2 bits
    0x01, 0x02, 0x03, 0x04, 0x05,                                            // 3
    0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,                                      // 4 to 9
};
const std::vector<uint8_t> kTableK4 = {
    0x01,                                                                    // DC, id 1
    0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,                          // BITS
    0x00, 0x01, 0x02,                                                        // 2 bits
    0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,                    // 3 to 11
};
// The 16 counts add up to 162, of which 125 (0x7D) are codes of 16 bits. When an entry is edited,
// the counts and the number of symbols after them must still agree.
const std::vector<uint8_t> kTableK5 = {
    0x10,                                                                    // AC, id 0
    0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D,                       // BITS
    0x01, 0x02,                                                              // 2 bits
    0x03,                                                                    // 3
    0x00, 0x04, 0x11,                                                        // 4
    0x05, 0x12, 0x21,                                                        // 5
    0x31, 0x41,                                                              // 6
    0x06, 0x13, 0x51, 0x61,                                                  // 7
    0x07, 0x22, 0x71,                                                        // 8
    0x14, 0x32, 0x81, 0x91, 0xA1,                                            // 9
    0x08, 0x23, 0x42, 0xB1, 0xC1,                                            // 10
    0x15, 0x52, 0xD1, 0xF0,                                                  // 11
    0x24, 0x33, 0x62, 0x72,                                                  // 12
    0x82,                                                                    // 15
    0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29,  // 16
    0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46,
    0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A,
    0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A,
    0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4,
    0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
    0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA,
    0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3,
    0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5,
    0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};
const std::vector<uint8_t> kTableK6 = {
    0x11,                                                                    // AC, id 1
    0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77,                       // BITS
    0x00, 0x01,                                                              // 2 bits
    0x02,                                                                    // 3
    0x03, 0x11,                                                              // 4
    0x04, 0x05, 0x21, 0x31,                                                  // 5
    0x06, 0x12, 0x41, 0x51,                                                  // 6
    0x07, 0x61, 0x71,                                                        // 7
    0x13, 0x22, 0x32, 0x81,                                                  // 8
    0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1,                                // 9
    0x09, 0x23, 0x33, 0x52, 0xF0,                                            // 10
    0x15, 0x62, 0x72, 0xD1,                                                  // 11
    0x0A, 0x16, 0x24, 0x34,                                                  // 12
    0xE1,                                                                    // 14
    0x25, 0xF1,                                                              // 15
    0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37,  // 16
    0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53,
    0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67,
    0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82,
    0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95,
    0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
    0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2,
    0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5,
    0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8,
    0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};
// clang-format on

// A marker segment: FF, the marker, the 16-bit length (2 + contents), the contents.
std::vector<uint8_t> MarkerSegment(uint8_t marker, const std::vector<uint8_t>& contents) {
    // The length counts its own two bytes but not the marker. The 416 bytes of the four Huffman
    // tables give 418, written high byte first as 01 A2.
    const size_t length = contents.size() + 2;
    std::vector<uint8_t> segment(4 + contents.size());
    segment[0] = 0xFF;
    segment[1] = marker;
    segment[2] = static_cast<uint8_t>(length >> 8);
    segment[3] = static_cast<uint8_t>(length);
    std::copy(contents.begin(), contents.end(), segment.begin() + 4);
    return segment;
}

// One DQT table entry: Pq * 16 + Tq, then the table in zigzag order.
std::vector<uint8_t> QuantTableEntry(uint8_t id, const uint8_t (&table)[64]) {
    // The id also serves as the whole Pq/Tq byte: its upper four bits are 0 for 8-bit values, so
    // 0x00 and 0x01 are tables 0 and 1.
    std::vector<uint8_t> entry = {id};
    for (int z = 0; z < 64; ++z) {
        entry.push_back(table[kFigureA6[z]]);
    }
    return entry;
}

// The order of the parts is the order in the segment, and the byte comparison below depends on it.
std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> joined;
    for (const std::vector<uint8_t>& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// The complete DHT and DQT segments, every byte, against the typed tables: a
// swapped pair of HUFFVAL symbols, a wrong count, a misplaced quantization
// value or a table out of order changes the bytes. Quality 50 writes the
// quantization tables unscaled (scale 100); QualityScalesTheTables covers the
// scaling with hand-worked values.
TEST(HeaderSegments, DhtAndDqtAreTheAnnexKTablesByteForByte) {
    // The typed order is checked against the walk first. A typing slip in it then fails here
    // instead of showing up as a wrong DQT segment.
    ASSERT_EQ(std::vector<int>(std::begin(kFigureA6), std::end(kFigureA6)), ZigzagWalk());
    for (const uint16_t bitsPerPixel : {8, 24}) {
        SCOPED_TRACE(std::to_string(bitsPerPixel) + " bits");
        const bool grey = bitsPerPixel == 8;
        // Grey carries only the DC and AC tables with id 0. Colour has the complete pair for id 0
        // before the pair for id 1, the same order in which TableFixture's huffman array is
        // filled.
        const std::vector<uint8_t> dht =
            grey ? MarkerSegment(0xC4, Joined({kTableK3, kTableK5}))
                 : MarkerSegment(0xC4, Joined({kTableK3, kTableK5, kTableK4, kTableK6}));
        const std::vector<uint8_t> dqt =
            grey ? MarkerSegment(0xDB, QuantTableEntry(0x00, kTableK1))
                 : MarkerSegment(0xDB, Joined({QuantTableEntry(0x00, kTableK1),
                                               QuantTableEntry(0x01, kTableK2)}));
        const std::vector<uint8_t> stream = EncodeUniform(bitsPerPixel, 0, 50);
        // SOI and the 18 bytes of APP0 come first; DQT follows DHT at once.
        const size_t dhtStart = 2 + 18;
        // This has to stop the test on a short stream, since the iterator ranges below would
        // otherwise run past its end.
        ASSERT_GE(stream.size(), dhtStart + dht.size() + dqt.size());
        EXPECT_EQ(
            std::vector<uint8_t>(stream.begin() + dhtStart, stream.begin() + dhtStart + dht.size()),
            dht);
        const size_t dqtStart = dhtStart + dht.size();
        EXPECT_EQ(
            std::vector<uint8_t>(stream.begin() + dqtStart, stream.begin() + dqtStart + dqt.size()),
            dqt);
    }
}

// Runs both table writers on a three-component context that has just its component count and
// quality set. The arrays are zeroed before the constructor body runs, so the tables written there
// survive. The context's components point into these arrays, so the fixture must outlive any use
// of them, and a copy would still point into the original. EXPECT is used because gtest's ASSERT
// macros return from the function, which a constructor does not allow.
struct TableFixture : CountingContext {
    explicit TableFixture(uint8_t quality) {
        context.componentCount = 3;
        context.quality = quality;
        EXPECT_EQ(WriteDht(&context, huffman), 1);
        EXPECT_EQ(WriteDqt(&context, quant), 1);
    }
    HuffmanTable huffman[4] = {};
    QuantTable quant[2] = {};
};

// ForwardDct gives 8 times the true coefficients, so each divisor is 8 times the written value:
// the first luma entry is 16 at quality 50, and its divisor is 128. Even 8 * 255 = 2040 fits in 16
// bits. The divisors are kept in natural order but the segment in zigzag order, hence the walk in
// the comparison.
TEST(DerivedTables, DivisorsAreEightTimesTheWrittenValues) {
    for (uint8_t quality : {1, 50, 75, 100}) {
        TableFixture f(quality);
        const std::vector<Segment> segments = SplitSegments(EncodeUniform(24, 2, quality));
        const std::vector<uint8_t>& dqt = segments[2].contents;
        const std::vector<int> zigzag = ZigzagWalk();
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(f.quant[t].tableId, t);
            EXPECT_EQ(f.quant[t].precision, 0);
            for (int z = 0; z < 64; ++z) {
                EXPECT_EQ(f.quant[t].divisor[zigzag[z]], 8 * dqt[t * 65 + 1 + z]);
            }
        }
        // The first component uses the luma table and the third the chroma table.
        EXPECT_EQ(f.context.components[0].quantTable, &f.quant[0]);
        EXPECT_EQ(f.context.components[2].quantTable, &f.quant[1]);
    }
}

TEST(DerivedTables, ZigzagOrderFollowsFigureA6) {
    const std::vector<int> walk = ZigzagWalk();
    // The walk is indexed up to 63 below, so a wrong length must end the test here.
    ASSERT_EQ(walk.size(), 64u);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(ZigzagOrder[k], walk[k]) << k;
    }
}

// Spells a code as text, first transmitted bit first. The code sits in the low bits of its word,
// so codeLength is needed to keep leading zeros: the value 2 with length 3 gives "010". A symbol
// without a code has length 0 and gives an empty string.
std::string CodeBits(const HuffmanTable& table, int symbol) {
    std::string bits;
    for (int i = table.codeLength[symbol] - 1; i >= 0; --i) {
        bits += ((table.code[symbol] >> i) & 1) ? '1' : '0';
    }
    return bits;
}

// Codes listed in T.81 Tables K.3 to K.6, derived here from BITS and HUFFVAL.
TEST(DerivedTables, HuffmanCodesMatchAnnexK) {
    TableFixture f(75);
    struct Case {
        int table;
        int symbol;
        const char* code;
    };
    // Codes count upward within a length and gain a zero bit when the length grows. In table 0,
    // symbol 0 is 00; the next code, 01, becomes 010 for symbol 1, symbols 2 to 5 go on to 110,
    // and symbol 6 is 111 with a zero, 1110. In the list, tables 0 and 1 are DC and AC for luma, 2
    // and 3 the same for chroma.
    const Case cases[] = {
        {0, 0, "00"},
        {0, 1, "010"},
        {0, 5, "110"},
        {0, 6, "1110"},
        {0, 11, "111111110"},
        {2, 0, "00"},
        {2, 1, "01"},
        {2, 3, "110"},
        {2, 11, "11111111110"},
        {1, 0x00, "1010"},
        {1, 0x01, "00"},
        {1, 0x03, "100"},
        {1, 0x04, "1011"},
        {1, 0x11, "1100"},
        {1, 0xF0, "11111111001"},
        {1, 0xFA, "1111111111111110"},
        {3, 0x00, "00"},
        {3, 0x01, "01"},
        {3, 0x03, "1010"},
        {3, 0x11, "1011"},
        {3, 0xF0, "1111111010"},
        {3, 0xFA, "1111111111111110"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeBits(f.huffman[c.table], c.symbol), c.code)
            << "table " << c.table << " symbol " << c.symbol;
    }
    EXPECT_EQ(f.huffman[0].tableId, 0);
    EXPECT_EQ(f.huffman[1].tableId, 0);
    EXPECT_EQ(f.huffman[2].tableId, 1);
    EXPECT_EQ(f.huffman[3].tableId, 1);
    // The first component gets the luma pair, the second the chroma pair.
    EXPECT_EQ(f.context.components[0].dcTable, &f.huffman[0]);
    EXPECT_EQ(f.context.components[1].acTable, &f.huffman[3]);
}

// Every symbol the coders can ask for has a code, and no code is the prefix of another.
TEST(DerivedTables, CodesArePrefixFreeAndComplete) {
    TableFixture f(75);
    for (int t = 0; t < 4; ++t) {
        std::vector<int> symbols;
        // Even tables are DC, where a symbol is a size from 0 to 11. Odd ones are AC, where a
        // symbol is run * 16 + size: 16 runs times 10 sizes, with end of block (0x00) and the run
        // of 16 zeros (0xF0), make 162.
        if (t % 2 == 0) {
            for (int s = 0; s <= 11; ++s) {
                symbols.push_back(s);
            }
        } else {
            symbols = {0x00, 0xF0};
            for (int run = 0; run < 16; ++run) {
                for (int size = 1; size <= 10; ++size) {
                    symbols.push_back(run * 16 + size);
                }
            }
        }
        std::set<std::string> codes;
        for (int s : symbols) {
            // A missing code must stop the test, because its empty string would count as a prefix
            // of all the others.
            ASSERT_GT(f.huffman[t].codeLength[s], 0) << "table " << t << " symbol " << s;
            codes.insert(CodeBits(f.huffman[t], s));
        }
        // The set drops duplicates, so equal sizes mean that no two symbols share a code.
        ASSERT_EQ(codes.size(), symbols.size());
        for (const std::string& a : codes) {
            for (const std::string& b : codes) {
                if (a != b) {
                    // Compares a with the first a.size() characters of b. If b is the shorter one,
                    // the result cannot be 0, and the pair is tested properly when the loops reach
                    // it the other way round.
                    EXPECT_NE(b.compare(0, a.size(), a), 0) << a << " prefixes " << b;
                }
            }
        }
    }
}

TEST(DerivedTables, GreyBuildsLumaTablesOnly) {
    // TableFixture fixes three components, so the context for grey is filled in by hand.
    CountingContext counting;
    EncoderContext& context = counting.context;
    context.componentCount = 1;
    context.quality = 50;
    HuffmanTable huffman[4] = {};
    QuantTable quant[2] = {};
    ASSERT_EQ(WriteDht(&context, huffman), 1);
    ASSERT_EQ(WriteDqt(&context, quant), 1);
    // Each segment has 4 bytes of marker and length. The DHT contents are 29 + 179 = 208 bytes and
    // the DQT contents 65, 281 in all for the two calls.
    EXPECT_EQ(counting.sink.size, 4u + 208u + 4u + 65u);
    EXPECT_EQ(context.components[1].dcTable, nullptr);
    EXPECT_EQ(context.components[2].acTable, nullptr);
    EXPECT_EQ(context.components[1].quantTable, nullptr);
    // The chroma slot of the array is still as zeroed above, so grey leaves it unwritten.
    EXPECT_EQ(huffman[2].codeLength[0], 0);
}

}  // namespace
