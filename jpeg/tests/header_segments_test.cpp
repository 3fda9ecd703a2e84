#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "api/encode_status.h"
#include "api/jpeg_encode_start.h"
#include "headers/segment_writers.h"
#include "headers/zigzag_order.h"
#include "huffman/block_coder.h"
#include "pixels/fetch_mcu.h"

namespace {

// The zigzag path of T.81 Figure A.6, walked independently: anti-diagonals,
// upward (row decreasing) on even diagonals, downward on odd ones.
std::vector<int> ZigzagWalk() {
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
    params.dstSize = static_cast<uint32_t>(out.size());
    EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE), 0);
    out.resize(params.dstSize);
    return out;
}

struct Segment {
    uint8_t marker;
    size_t offset;                  // of the marker's FF
    std::vector<uint8_t> contents;  // after the length field
};

// Splits the header part of a stream into its marker segments, up to SOS.
std::vector<Segment> SplitSegments(const std::vector<uint8_t>& stream) {
    std::vector<Segment> segments;
    size_t at = 2;
    while (at + 4 <= stream.size()) {
        EXPECT_EQ(stream[at], 0xFF);
        const uint8_t marker = stream[at + 1];
        const size_t length = (size_t{stream[at + 2]} << 8) | stream[at + 3];
        Segment segment{marker, at, {}};
        segment.contents.assign(stream.begin() + at + 4, stream.begin() + at + 2 + length);
        segments.push_back(segment);
        at += 2 + length;
        if (marker == 0xDA) {
            break;
        }
    }
    return segments;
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
        ASSERT_GE(stream.size(), c.bytesBeforeScan + 2);
        EXPECT_EQ(stream[0], 0xFF);
        EXPECT_EQ(stream[1], 0xD8);
        EXPECT_EQ(stream[stream.size() - 2], 0xFF);
        EXPECT_EQ(stream[stream.size() - 1], 0xD9);
        const std::vector<Segment> segments = SplitSegments(stream);
        ASSERT_EQ(segments.size(), c.markersAndLengths.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].marker, c.markersAndLengths[i].first);
            EXPECT_EQ(segments[i].contents.size() + 2, c.markersAndLengths[i].second);
        }
        EXPECT_EQ(segments[0].contents,
                  (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
        EXPECT_EQ(segments[3].contents, c.sof0);
        EXPECT_EQ(segments[4].contents, c.sos);
        EXPECT_EQ(segments[4].offset + 2 + c.sos.size() + 2, c.bytesBeforeScan);
    }
}

// The DHT segment carries T.81 Tables K.3-K.6: classes and ids in order, 12
// DC and 162 AC symbols each.
TEST(HeaderSegments, DhtCarriesTheAnnexKTables) {
    const std::vector<Segment> segments = SplitSegments(EncodeUniform(24, 0, 75));
    const std::vector<uint8_t>& dht = segments[1].contents;
    const uint8_t expectedIds[] = {0x00, 0x10, 0x01, 0x11};
    const size_t expectedCounts[] = {12, 162, 12, 162};
    size_t at = 0;
    for (int t = 0; t < 4; ++t) {
        ASSERT_LT(at + 17, dht.size());
        EXPECT_EQ(dht[at], expectedIds[t]);
        size_t count = 0;
        for (int l = 1; l <= 16; ++l) {
            count += dht[at + l];
        }
        EXPECT_EQ(count, expectedCounts[t]);
        at += 17 + count;
    }
    EXPECT_EQ(at, dht.size());
}

// Quality scaling, values read back from the DQT segment at natural indices.
TEST(HeaderSegments, QualityScalesTheTables) {
    const std::vector<int> zigzag = ZigzagWalk();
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
    const Case cases[] = {
        {50, 16, 61, 121, 99, 17, 99},      // scale 100: the tables themselves
        {49, 16, 62, 123, 101, 17, 101},    // scale 5000/49 = 102
        {51, 16, 60, 119, 97, 17, 97},      // scale 98
        {100, 1, 1, 1, 1, 1, 1},            // scale 0 clamps to 1
        {1, 255, 255, 255, 255, 255, 255},  // scale 5000 clamps to 255
        {23, 35, 132, 255, 215, 37, 215},   // scale 217: 121 and 120 clamp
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

struct TableFixture {
    explicit TableFixture(uint8_t quality) {
        InitCountingStream(&sink, &status);
        context.sink = &sink;
        context.status = &status;
        context.componentCount = 3;
        context.quality = quality;
        EXPECT_EQ(WriteDht(&context, huffman), 1);
        EXPECT_EQ(WriteDqt(&context, quant), 1);
    }
    uint16_t status = kStatusBase;
    ByteStream sink;
    EncoderContext context = {};
    HuffmanTable huffman[4] = {};
    QuantTable quant[2] = {};
};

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
        EXPECT_EQ(f.context.components[0].quantTable, &f.quant[0]);
        EXPECT_EQ(f.context.components[2].quantTable, &f.quant[1]);
    }
}

TEST(DerivedTables, ZigzagOrderFollowsFigureA6) {
    const std::vector<int> walk = ZigzagWalk();
    ASSERT_EQ(walk.size(), 64u);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(ZigzagOrder[k], walk[k]) << k;
    }
}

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
    EXPECT_EQ(f.context.components[0].dcTable, &f.huffman[0]);
    EXPECT_EQ(f.context.components[1].acTable, &f.huffman[3]);
}

// Every symbol the coders can ask for has a code, and no code is the prefix of another.
TEST(DerivedTables, CodesArePrefixFreeAndComplete) {
    TableFixture f(75);
    for (int t = 0; t < 4; ++t) {
        std::vector<int> symbols;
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
            ASSERT_GT(f.huffman[t].codeLength[s], 0) << "table " << t << " symbol " << s;
            codes.insert(CodeBits(f.huffman[t], s));
        }
        ASSERT_EQ(codes.size(), symbols.size());
        for (const std::string& a : codes) {
            for (const std::string& b : codes) {
                if (a != b) {
                    EXPECT_NE(b.compare(0, a.size(), a), 0) << a << " prefixes " << b;
                }
            }
        }
    }
}

TEST(DerivedTables, GreyBuildsLumaTablesOnly) {
    uint16_t status = kStatusBase;
    ByteStream sink;
    InitCountingStream(&sink, &status);
    EncoderContext context = {};
    context.sink = &sink;
    context.status = &status;
    context.componentCount = 1;
    context.quality = 50;
    HuffmanTable huffman[4] = {};
    QuantTable quant[2] = {};
    ASSERT_EQ(WriteDht(&context, huffman), 1);
    ASSERT_EQ(WriteDqt(&context, quant), 1);
    EXPECT_EQ(sink.size, 4u + 208u + 4u + 65u);
    EXPECT_EQ(context.components[1].dcTable, nullptr);
    EXPECT_EQ(context.components[2].acTable, nullptr);
    EXPECT_EQ(context.components[1].quantTable, nullptr);
    EXPECT_EQ(huffman[2].codeLength[0], 0);
}

}  // namespace
