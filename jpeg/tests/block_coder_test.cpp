#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api/jpeg_encode_start.h"
#include "core/image_setup.h"
#include "context/encode_status.h"
#include "headers/segment_writers.h"
#include "huffman/block_coder.h"
#include "stream/byte_stream.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

constexpr int kZeroRunLength = 0xF0;
constexpr int kEndOfBlock = 0x00;

// Natural index of zigzag position k, from T.81 Figure A.6, for the few
// positions these cases use.
int NaturalIndex(int zigzag) {
    switch (zigzag) {
        case 1:
            return 1;
        case 2:
            return 8;
        case 16:
            return 12;
        case 17:
            return 19;
        case 33:
            return 42;
        case 49:
            return 59;
        case 63:
            return 63;
        default:
            return -1;
    }
}

// The code tables a colour image's scan uses, in the order the DHT writer
// fills them.
constexpr int kLumaDc = 0;
constexpr int kLumaAc = 1;
constexpr int kChromaDc = 2;
constexpr int kChromaAc = 3;

// Codes typed from ITU T.81 Annex K, Tables K.3 and K.4 (every DC size
// category) and K.5 and K.6 (the run/size symbols these cases use), so that
// a wrong byte in the library's DHT source shows up as a wrong code.
std::string AnnexKCode(int table, int symbol) {
    static const std::map<std::pair<int, int>, std::string> codes = {
        // Table K.3: luminance DC differences, by size category.
        {{kLumaDc, 0}, "00"},
        {{kLumaDc, 1}, "010"},
        {{kLumaDc, 2}, "011"},
        {{kLumaDc, 3}, "100"},
        {{kLumaDc, 4}, "101"},
        {{kLumaDc, 5}, "110"},
        {{kLumaDc, 6}, "1110"},
        {{kLumaDc, 7}, "11110"},
        {{kLumaDc, 8}, "111110"},
        {{kLumaDc, 9}, "1111110"},
        {{kLumaDc, 10}, "11111110"},
        {{kLumaDc, 11}, "111111110"},
        // Table K.4: chrominance DC differences, by size category.
        {{kChromaDc, 0}, "00"},
        {{kChromaDc, 1}, "01"},
        {{kChromaDc, 2}, "10"},
        {{kChromaDc, 3}, "110"},
        {{kChromaDc, 4}, "1110"},
        {{kChromaDc, 5}, "11110"},
        {{kChromaDc, 6}, "111110"},
        {{kChromaDc, 7}, "1111110"},
        {{kChromaDc, 8}, "11111110"},
        {{kChromaDc, 9}, "111111110"},
        {{kChromaDc, 10}, "1111111110"},
        {{kChromaDc, 11}, "11111111110"},
        // Table K.5: luminance AC, by run/size.
        {{kLumaAc, 0x00}, "1010"},  // EOB
        {{kLumaAc, 0x01}, "00"},
        {{kLumaAc, 0x02}, "01"},
        {{kLumaAc, 0x0A}, "1111111110000011"},
        {{kLumaAc, 0xE2}, "1111111111101100"},
        {{kLumaAc, 0xF0}, "11111111001"},  // ZRL
        {{kLumaAc, 0xF1}, "1111111111110101"},
        // Table K.6: chrominance AC, by run/size.
        {{kChromaAc, 0x00}, "00"},  // EOB
        {{kChromaAc, 0x01}, "01"},
        {{kChromaAc, 0x02}, "100"},
        {{kChromaAc, 0x0A}, "111111110100"},
        {{kChromaAc, 0xE2}, "1111111111101101"},
        {{kChromaAc, 0xF0}, "1111111010"},  // ZRL
        {{kChromaAc, 0xF1}, "111111111000011"},
    };
    const auto found = codes.find({table, symbol});
    if (found == codes.end()) {
        ADD_FAILURE() << "no Annex K code typed for table " << table << ", symbol " << symbol;
        return "";
    }
    return found->second;
}

// A writing context over a buffer with guard bytes, with the tables of a colour
// image built by the DHT writer: the coder reads its codes from these, the
// expected bits come from AnnexKCode.
struct CoderFixture {
    explicit CoderFixture(uint32_t capacity = 1024, uint16_t outputMode = kOutputModeWrite)
        : bytes(capacity + 16, 0xEE) {
        ByteStream counting;
        InitCountingStream(&counting, &status);
        context.sink = &counting;
        context.status = &status;
        context.componentCount = 3;
        EXPECT_EQ(WriteDht(&context, tables), 1);
        if (outputMode == kOutputModeWrite) {
            InitMemoryStream(&sink, bytes.data(), capacity, &status);
        } else {
            InitCountingStream(&sink, &status);
        }
        context.sink = &sink;
        context.outputMode = outputMode;
    }

    // The stored bytes followed by the pending bits, as a bit string; the
    // 0x00 stuffed after each 0xFF is checked and removed.
    std::string Output() const {
        std::string bits;
        for (uint32_t i = 0; i < sink.position; ++i) {
            for (int b = 7; b >= 0; --b) {
                bits += ((bytes[i] >> b) & 1) ? '1' : '0';
            }
            if (bytes[i] == 0xFF) {
                EXPECT_LT(i + 1, sink.position) << "0xFF without its stuffed byte";
                EXPECT_EQ(bytes[i + 1], 0x00);
                ++i;
            }
        }
        for (uint32_t b = 0; b < sink.bitCount; ++b) {
            bits += ((sink.bitBuffer >> (7 - b)) & 1) ? '1' : '0';
        }
        return bits;
    }

    std::vector<uint8_t> bytes;
    uint16_t status = kStatusBase;
    ByteStream sink;
    EncoderContext context = {};
    HuffmanTable tables[4] = {};
};

// Run-length rules of T.81 F.1.2.2: ZRL per 16 zeros before a nonzero value,
// EOB only when the block ends in zeros.
TEST(EncodeAc, RunLengthAndEndOfBlock) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int16_t>> values;  // zigzag position, value
        // Expected: symbols with their extra bits.
        std::vector<std::pair<int, std::string>> symbols;
    };
    const Case cases[] = {
        {"all zero", {}, {{kEndOfBlock, ""}}},
        {"first only", {{1, 1}}, {{0x01, "1"}, {kEndOfBlock, ""}}},
        {"15 zeros", {{16, 1}}, {{0xF1, "1"}, {kEndOfBlock, ""}}},
        {"16 zeros", {{17, 1}}, {{kZeroRunLength, ""}, {0x01, "1"}, {kEndOfBlock, ""}}},
        {"32 zeros",
         {{33, -1}},
         {{kZeroRunLength, ""}, {kZeroRunLength, ""}, {0x01, "0"}, {kEndOfBlock, ""}}},
        {"48 zeros",
         {{49, 3}},
         {{kZeroRunLength, ""},
          {kZeroRunLength, ""},
          {kZeroRunLength, ""},
          {0x02, "11"},
          {kEndOfBlock, ""}}},
        {"last nonzero",
         {{63, -3}},
         {{kZeroRunLength, ""}, {kZeroRunLength, ""}, {kZeroRunLength, ""}, {0xE2, "00"}}},
        {"two values", {{1, -1}, {2, 2}}, {{0x01, "0"}, {0x02, "10"}, {kEndOfBlock, ""}}},
    };
    for (const Case& c : cases) {
        std::array<int16_t, 64> block{};
        block[0] = 55;  // DC is not the AC coder's business
        for (const auto& [zigzag, value] : c.values) {
            block[NaturalIndex(zigzag)] = value;
        }
        for (int table : {kLumaAc, kChromaAc}) {
            CoderFixture f;
            std::string expected;
            for (const auto& [symbol, extra] : c.symbols) {
                expected += AnnexKCode(table, symbol) + extra;
            }
            ASSERT_EQ(EncodeAc(&f.context, &f.tables[table], block.data()), 1);
            EXPECT_EQ(f.Output(), expected) << c.name << ", table " << table;
        }
    }
}

TEST(EncodeDc, SizeCategoryAndExtraBits) {
    struct Case {
        int32_t difference;
        int size;
        std::string extra;
    };
    const Case cases[] = {
        {0, 0, ""},
        {1, 1, "1"},
        {-1, 1, "0"},
        {3, 2, "11"},
        {-3, 2, "00"},
        {4, 3, "100"},
        {-7, 3, "000"},
        {15, 4, "1111"},
        {-16, 5, "01111"},
        {32, 6, "100000"},
        {-127, 7, "0000000"},
        {128, 8, "10000000"},
        {-511, 9, "000000000"},
        {1023, 10, "1111111111"},
        {1024, 11, "10000000000"},
        {-2040, 11, "00000000111"},  // one's complement of 2040
    };
    for (const Case& c : cases) {
        for (int table : {kLumaDc, kChromaDc}) {
            CoderFixture f;
            ASSERT_EQ(EncodeDc(&f.context, &f.tables[table], c.difference), 1);
            EXPECT_EQ(f.Output(), AnnexKCode(table, c.size) + c.extra)
                << c.difference << ", table " << table;
        }
    }
}

// A completed 0xFF is stuffed wherever its bits come from: here the luma DC
// code of size 11 (111111110) followed by eleven 1 extra bits.
TEST(EncodeDc, StuffsCompletedFfBytes) {
    CoderFixture writing;
    ASSERT_EQ(EncodeDc(&writing.context, &writing.tables[0], 2047), 1);
    EXPECT_EQ(writing.sink.position, 3u);
    EXPECT_EQ(writing.bytes[0], 0xFF);
    EXPECT_EQ(writing.bytes[1], 0x00);
    EXPECT_EQ(writing.bytes[2], 0x7F);
    EXPECT_EQ(writing.sink.bitCount, 4u);
    EXPECT_EQ(writing.sink.bitBuffer, 0xF0u);

    CoderFixture counting(0, kOutputModeCount);
    ASSERT_EQ(EncodeDc(&counting.context, &counting.tables[0], 2047), 1);
    EXPECT_EQ(counting.sink.position, 3u);
    EXPECT_EQ(counting.sink.size, 3u);
    EXPECT_EQ(counting.sink.bitCount, 4u);
}

TEST(EncodeDc, CarriesThePartialByteAcrossCalls) {
    CoderFixture f;
    f.sink.bitBuffer = 0xA0;  // pending bits 101
    f.sink.bitCount = 3;
    ASSERT_EQ(EncodeDc(&f.context, &f.tables[kLumaDc], 1), 1);  // 010 1
    EXPECT_EQ(f.Output(), "101" + AnnexKCode(kLumaDc, 1) + "1");
}

// The commit of a coder call that does not fit: no bytes copied, position past
// the capacity, no status bit, bit state not stored back.
TEST(EncodeAc, FailsWithoutCopyingWhenTheBufferIsFull) {
    CoderFixture f(2);
    f.sink.position = 1;
    f.sink.bitBuffer = 0x80;
    f.sink.bitCount = 1;
    std::array<int16_t, 64> block{};
    for (int i = 1; i < 64; ++i) {
        block[i] = static_cast<int16_t>(i % 2 ? 5 : -9);
    }
    EXPECT_EQ(EncodeAc(&f.context, &f.tables[1], block.data()), 0);
    EXPECT_GT(f.sink.position, 2u);
    EXPECT_EQ(f.status, kStatusBase);
    EXPECT_EQ(f.sink.bitBuffer, 0x80u);
    EXPECT_EQ(f.sink.bitCount, 1u);
    for (size_t i = 0; i < f.bytes.size(); ++i) {
        EXPECT_EQ(f.bytes[i], 0xEE) << i;
    }
}

// Bytes leave the coder's accumulator four at a time: a 0xFF at any place of
// such a group, or in the bytes committed after the last group, gets its
// stuffed 0x00. 63 coefficients of 1023 give runs of ones (the run 0 size 10
// code 1111111110000011 and ten 1 extra bits each) that complete 0xFF bytes at
// every alignment, more so after 1 to 7 carried 1-bits.
TEST(EncodeAc, StuffsFfBytesAtEveryPlaceOfAFourByteGroup) {
    std::array<int16_t, 64> block{};
    for (int i = 1; i < 64; ++i) {
        block[i] = 1023;
    }
    for (uint32_t carried = 0; carried < 8; ++carried) {
        CoderFixture writing(2048);
        CoderFixture counting(0, kOutputModeCount);
        for (CoderFixture* f : {&writing, &counting}) {
            f->sink.bitBuffer = (0xFF00u >> carried) & 0xFFu;
            f->sink.bitCount = carried;
            ASSERT_EQ(EncodeAc(&f->context, &f->tables[1], block.data()), 1);
        }
        std::string expected(carried, '1');
        for (int i = 1; i < 64; ++i) {
            expected += AnnexKCode(kLumaAc, 0x0A) + "1111111111";
        }
        EXPECT_EQ(writing.Output(), expected) << carried << " carried bits";
        EXPECT_EQ(counting.sink.size, writing.sink.position) << carried << " carried bits";
        EXPECT_EQ(counting.sink.bitCount, writing.sink.bitCount) << carried << " carried bits";
    }
}

TEST(EncodeAc, CountingAddsWhatWritingStores) {
    std::array<int16_t, 64> block{};
    for (int i = 1; i < 64; i += 3) {
        block[i] = static_cast<int16_t>((i * 37) % 200 - 100);
    }
    CoderFixture writing;
    CoderFixture counting(0, kOutputModeCount);
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(EncodeAc(&writing.context, &writing.tables[1], block.data()), 1);
        ASSERT_EQ(EncodeAc(&counting.context, &counting.tables[1], block.data()), 1);
        ASSERT_EQ(counting.sink.size, writing.sink.position);
        ASSERT_EQ(counting.sink.bitCount, writing.sink.bitCount);
    }
}

// Regression: a commit sum taken in 32 bits wrapped near 4 GiB and copied far
// past the buffer. Positions are 64-bit: a commit that does not fit fails
// there, as anywhere, with position past the size and nothing copied.
TEST(EncodeDc, CommitDoesNotWrapAtFourGiB) {
    CoderFixture f(16);
    f.sink.size = UINT32_MAX;
    f.sink.position = UINT32_MAX - 1;
    EXPECT_EQ(EncodeDc(&f.context, &f.tables[0], 2047), 0);  // three bytes
    EXPECT_EQ(f.sink.position, uint64_t{UINT32_MAX} + 2);
}

// Regression: the counting commit saturated at 0xFFFFFFFF and succeeded. A
// call whose bytes do not fit below the 32-bit capacity fails with 0x05,
// counts up to the capacity and keeps the bit state it started with; one whose
// bytes end exactly at the capacity succeeds.
TEST(EncodeAc, CountingFailsPastA32BitLength) {
    std::array<int16_t, 64> block{};
    for (int i = 1; i < 64; ++i) {
        block[i] = static_cast<int16_t>(i % 2 ? 300 : -77);
    }
    CoderFixture sizing(0, kOutputModeCount);
    ASSERT_EQ(EncodeAc(&sizing.context, &sizing.tables[1], block.data()), 1);
    const uint32_t callBytes = sizing.sink.position;
    ASSERT_GT(callBytes, 100u);
    ASSERT_NE(sizing.sink.bitCount, 0u);  // so that a stored-back bit state would show

    for (const uint32_t room : {callBytes, callBytes - 1}) {
        CoderFixture f(0, kOutputModeCount);
        f.sink.position = kCountingCapacity - room;
        f.sink.size = f.sink.position;
        const int result = EncodeAc(&f.context, &f.tables[1], block.data());
        EXPECT_EQ(f.sink.position, kCountingCapacity) << room;
        EXPECT_EQ(f.sink.size, kCountingCapacity) << room;
        if (room == callBytes) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(f.status, kStatusBase);
            EXPECT_EQ(f.sink.bitCount, sizing.sink.bitCount);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(f.status, kStatusBase | kStatusBufferEnd);
            EXPECT_EQ(f.sink.bitCount, 0u);
        }
    }
}

TEST(EncodeBlock, EachComponentPredictsFromItsOwnPreviousBlock) {
    CoderFixture f;
    ComponentInfo luma = {1, 1, 1, 0, &f.tables[kLumaDc], &f.tables[kLumaAc], nullptr};
    ComponentInfo chroma = {2, 1, 1, 0, &f.tables[kChromaDc], &f.tables[kChromaAc], nullptr};
    std::array<int16_t, 64> block{};
    block[0] = 5;
    ASSERT_EQ(EncodeBlock(&f.context, &luma, block.data()), 1);    // 5 - 0
    ASSERT_EQ(EncodeBlock(&f.context, &chroma, block.data()), 1);  // 5 - 0
    block[0] = 2;
    ASSERT_EQ(EncodeBlock(&f.context, &luma, block.data()), 1);  // 2 - 5
    EXPECT_EQ(luma.dcPredictor, 2);
    EXPECT_EQ(chroma.dcPredictor, 5);
    const std::string expected =
        AnnexKCode(kLumaDc, 3) + "101" + AnnexKCode(kLumaAc, kEndOfBlock) +      // luma +5
        AnnexKCode(kChromaDc, 3) + "101" + AnnexKCode(kChromaAc, kEndOfBlock) +  // chroma +5
        AnnexKCode(kLumaDc, 2) + "00" + AnnexKCode(kLumaAc, kEndOfBlock);        // luma -3
    EXPECT_EQ(f.Output(), expected);
}

}  // namespace
