#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "context/encode_status.h"
#include "stream/byte_stream.h"
#include "stream/test_streams.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

// A memory stream over a buffer with guard bytes behind its declared size.
struct MemoryStreamFixture {
    explicit MemoryStreamFixture(uint32_t size, int writeOrder = kBigEndian)
        : bytes(size + 8, 0xEE) {
        InitMemoryStreamForTests(&stream, bytes.data(), size, &status);
        stream.setWriteOrder(&stream, writeOrder);
    }
    std::vector<uint8_t> Written() const {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + stream.position);
    }
    bool GuardIntact() const {
        for (size_t i = stream.size; i < bytes.size(); ++i) {
            if (bytes[i] != 0xEE) {
                return false;
            }
        }
        return true;
    }
    std::vector<uint8_t> bytes;
    uint16_t status = kStatusBase;
    ByteStream stream;
};

struct CountingStreamFixture {
    CountingStreamFixture() { InitCountingStreamForTests(&stream, &status); }
    uint16_t status = kStatusBase;
    ByteStream stream;
};

TEST(MemoryStream, FullBufferRefusesFurtherBytes) {
    MemoryStreamFixture f(2);
    EXPECT_EQ(f.stream.write16(&f.stream, 0xFFD8), 1);
    EXPECT_EQ(f.stream.writeByte(&f.stream, 0x00), 0);
    EXPECT_EQ(f.status, kStatusBase | kStatusBufferEnd);
    EXPECT_EQ(f.stream.position, 2u);
    EXPECT_TRUE(f.GuardIntact());
}

TEST(MemoryStream, Write16WithOneByteOfRoomStoresTheFirstByte) {
    MemoryStreamFixture f(1);
    EXPECT_EQ(f.stream.write16(&f.stream, 0xFFD8), 0);
    EXPECT_EQ(f.stream.position, 1u);
    EXPECT_EQ(f.bytes[0], 0xFF);
    EXPECT_EQ(f.status, kStatusBase | kStatusBufferEnd);
    EXPECT_TRUE(f.GuardIntact());
}

TEST(MemoryStream, WriteOrderIsSwitchedPerStream) {
    MemoryStreamFixture big(6, kBigEndian);
    MemoryStreamFixture little(6, kLittleEndian);
    for (MemoryStreamFixture* f : {&big, &little}) {
        ASSERT_EQ(f->stream.write16(&f->stream, 0xFFD8), 1);
        ASSERT_EQ(f->stream.write32(&f->stream, 0x01020304), 1);
    }
    EXPECT_EQ(big.Written(), (std::vector<uint8_t>{0xFF, 0xD8, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(little.Written(), (std::vector<uint8_t>{0xD8, 0xFF, 0x04, 0x03, 0x02, 0x01}));

    // A fresh stream reads and writes little-endian until told otherwise.
    std::array<uint8_t, 6> raw = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
    uint16_t status = kStatusBase;
    ByteStream reader;
    InitMemoryStreamForTests(&reader, raw.data(), 6, &status);
    uint16_t value16 = 0;
    uint32_t value32 = 0;
    ASSERT_EQ(reader.read16(&reader, &value16), 1);
    ASSERT_EQ(reader.read32(&reader, &value32), 1);
    EXPECT_EQ(value16, 0x1234);
    EXPECT_EQ(value32, 0x12345678u);
    reader.setReadOrder(&reader, kBigEndian);
    ASSERT_EQ(reader.seek(&reader, 0, kSeekFromStart), 1);
    ASSERT_EQ(reader.read16(&reader, &value16), 1);
    EXPECT_EQ(value16, 0x3412);
}

TEST(MemoryStream, WholeBytesAreNeverStuffed) {
    MemoryStreamFixture f(4);
    ASSERT_EQ(f.stream.writeByte(&f.stream, 0xFF), 1);
    EXPECT_EQ(f.Written(), (std::vector<uint8_t>{0xFF}));
}

TEST(MemoryStream, CompletedFfBitByteIsFollowedByZero) {
    MemoryStreamFixture f(4);
    CountingStreamFixture c;
    ASSERT_EQ(f.stream.writeBits(&f.stream, 8, 0xFF), 1);
    ASSERT_EQ(c.stream.writeBits(&c.stream, 8, 0xFF), 1);
    EXPECT_EQ(f.Written(), (std::vector<uint8_t>{0xFF, 0x00}));
    EXPECT_EQ(c.stream.size, 2u);
}

TEST(MemoryStream, FlushPadsThePartialByteWithOnes) {
    struct Case {
        uint8_t count;
        uint16_t bits;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {3, 0b101, {0xBF}},
        {3, 0b111, {0xFF, 0x00}},
        {0, 0, {}},
        {1, 0, {0x7F}},
        {2, 0, {0x3F}},
        {3, 0, {0x1F}},
        {4, 0, {0x0F}},
        {5, 0, {0x07}},
        {6, 0, {0x03}},
        {7, 0, {0x01}},
        {12, 0xABC, {0xAB, 0xCF}},
    };
    for (const Case& c : cases) {
        MemoryStreamFixture memory(4);
        CountingStreamFixture counting;
        ASSERT_EQ(memory.stream.writeBits(&memory.stream, c.count, c.bits), 1);
        ASSERT_EQ(memory.stream.flushBits(&memory.stream), 1);
        counting.stream.writeBits(&counting.stream, c.count, c.bits);
        counting.stream.flushBits(&counting.stream);
        EXPECT_EQ(memory.Written(), c.expected) << int(c.count) << " bits " << c.bits;
        EXPECT_EQ(counting.stream.size, c.expected.size()) << int(c.count) << " bits " << c.bits;
        EXPECT_EQ(memory.stream.bitCount, 0u);
    }
}

TEST(MemoryStream, FlushFailsWhenThePadByteDoesNotFit) {
    MemoryStreamFixture f(0);
    ASSERT_EQ(f.stream.writeBits(&f.stream, 3, 0b101), 1);
    EXPECT_EQ(f.stream.flushBits(&f.stream), 0);
    EXPECT_EQ(f.status, kStatusBase | kStatusBufferEnd);
    EXPECT_TRUE(f.GuardIntact());
}

TEST(MemoryStream, WriteByteStoresPendingBitsUnpadded) {
    MemoryStreamFixture f(4);
    ASSERT_EQ(f.stream.writeBits(&f.stream, 3, 0b101), 1);
    ASSERT_EQ(f.stream.writeByte(&f.stream, 0x12), 1);
    EXPECT_EQ(f.Written(), (std::vector<uint8_t>{0xA0, 0x12}));
}

TEST(MemoryStream, ReadBitRemovesStuffedZero) {
    std::array<uint8_t, 2> stuffed = {0xFF, 0x00};
    uint16_t status = kStatusBase;
    ByteStream s;
    InitMemoryStreamForTests(&s, stuffed.data(), 2, &status);
    for (int i = 0; i < 8; ++i) {
        uint16_t bit = 0;
        ASSERT_EQ(s.readBit(&s, &bit), 1);
        EXPECT_EQ(bit, 1);
    }
    EXPECT_EQ(s.position, 2u);
    EXPECT_EQ(status, kStatusBase);

    std::array<uint8_t, 2> marker = {0xFF, 0x01};
    InitMemoryStreamForTests(&s, marker.data(), 2, &status);
    uint16_t bit = 0;
    EXPECT_EQ(s.readBit(&s, &bit), 0);
    EXPECT_EQ(bit, 1);
    EXPECT_EQ(status, kStatusBase | kStatusBufferEnd);
}

TEST(MemoryStream, SeekStaysBelowSize) {
    MemoryStreamFixture f(4);
    EXPECT_EQ(f.stream.seek(&f.stream, 0, kSeekFromSize), 0);
    EXPECT_EQ(f.status, kStatusBase | kStatusBufferEnd);

    f.status = kStatusBase;
    EXPECT_EQ(f.stream.seek(&f.stream, -1, kSeekFromSize), 1);
    EXPECT_EQ(f.stream.tell(&f.stream), 3u);
    EXPECT_EQ(f.stream.seek(&f.stream, -3, kSeekFromPosition), 1);
    EXPECT_EQ(f.stream.tell(&f.stream), 0u);
    EXPECT_EQ(f.stream.seek(&f.stream, -1, kSeekFromStart), 0);
    EXPECT_EQ(f.status, kStatusBase | kStatusBufferEnd);

    f.status = kStatusBase;
    EXPECT_EQ(f.stream.seek(&f.stream, 1, 7), 0);
    EXPECT_EQ(f.status, kStatusBase);
    EXPECT_EQ(f.stream.tell(&f.stream), 0u);
}

TEST(CountingStream, SeekHasNoUpperBoundAndNeverRaisesSize) {
    CountingStreamFixture c;
    EXPECT_EQ(c.stream.seek(&c.stream, 100, kSeekFromStart), 1);
    EXPECT_EQ(c.stream.tell(&c.stream), 100u);
    EXPECT_EQ(c.stream.size, 0u);
    EXPECT_EQ(c.stream.seek(&c.stream, -1, kSeekFromStart), 0);
    EXPECT_EQ(c.stream.seek(&c.stream, 0, 3), 0);
    EXPECT_EQ(c.stream.tell(&c.stream), 100u);
}

TEST(CountingStream, ReadsFailAndChangeNothing) {
    CountingStreamFixture c;
    uint8_t byte = 0x42;
    uint16_t value16 = 0;
    uint32_t value32 = 0;
    EXPECT_EQ(c.stream.readByte(&c.stream, &byte), 0);
    EXPECT_EQ(c.stream.readBit(&c.stream, &value16), 0);
    EXPECT_EQ(c.stream.read16(&c.stream, &value16), 0);
    EXPECT_EQ(c.stream.read32(&c.stream, &value32), 0);
    EXPECT_EQ(byte, 0x42);
    EXPECT_EQ(c.stream.position, 0u);
    EXPECT_EQ(c.status, kStatusBase);
}

// The counting stream must count exactly what the memory stream stores, for
// any mix of bit and byte operations.
TEST(CountingStream, CountsWhatTheMemoryStreamStores) {
    MemoryStreamFixture memory(4096);
    CountingStreamFixture counting;
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int i = 0; i < 2000; ++i) {
        const uint32_t op = next() % 6;
        const uint32_t value = next();
        const uint8_t count = static_cast<uint8_t>(next() % 17);
        ByteStream* streams[] = {&memory.stream, &counting.stream};
        for (ByteStream* s : streams) {
            switch (op) {
                case 0:
                    s->writeBit(s, value & 1);
                    break;
                case 1:  // runs of ones provoke stuffing
                    s->writeBits(s, count, static_cast<uint16_t>(value | 0xFF0F));
                    break;
                case 2:
                    s->writeBits(s, count, static_cast<uint16_t>(value));
                    break;
                case 3:
                    s->writeByte(s, static_cast<uint8_t>(value));
                    break;
                case 4:
                    s->write16(s, static_cast<uint16_t>(value));
                    break;
                default:
                    s->flushBits(s);
                    break;
            }
        }
        ASSERT_EQ(counting.stream.size, memory.stream.position) << "operation " << i;
    }
    EXPECT_EQ(memory.status, kStatusBase);
}

// Regression: with 32-bit sums, position + 1 wraps to 0 at the top of the
// range and a write near 4 GiB passes the bounds test. Nothing may be touched.
TEST(MemoryStream, BoundsTestDoesNotWrapAtFourGiB) {
    std::array<uint8_t, 16> small = {};
    uint16_t status = kStatusBase;
    ByteStream s;
    InitMemoryStreamForTests(&s, small.data(), UINT32_MAX, &status);
    s.position = UINT32_MAX;
    EXPECT_EQ(s.writeByte(&s, 0x11), 0);
    EXPECT_EQ(s.write16(&s, 0x1111), 0);
    uint8_t byte = 0;
    EXPECT_EQ(s.readByte(&s, &byte), 0);
    s.position = UINT32_MAX - 2;
    uint32_t value = 0;
    EXPECT_EQ(s.read32(&s, &value), 0);
    EXPECT_EQ(status, kStatusBase | kStatusBufferEnd);
    EXPECT_EQ(s.position, UINT32_MAX - 2);
}

// Regression: the count saturated at 0xFFFFFFFF and reported success, so a
// stream longer than a 32-bit length came back as a length it is not. A
// counting stream has the capacity of a 32-bit length: like a memory stream
// that runs out, it counts the bytes that fit and fails with 0x05.
TEST(CountingStream, FailsPastA32BitLength) {
    struct Case {
        const char* name;
        uint32_t room;         // bytes that still fit below the capacity
        uint32_t pendingBits;  // bits placed before the operation, all 1s
        int (*operation)(ByteStream*);
        bool fits;
    };
    auto writeByte = [](ByteStream* s) { return s->writeByte(s, 0x12); };
    auto write16 = [](ByteStream* s) { return s->write16(s, 0xFFD9); };
    auto write32 = [](ByteStream* s) { return s->write32(s, 0x12345678); };
    auto flushBits = [](ByteStream* s) { return s->flushBits(s); };
    auto writeEightOnes = [](ByteStream* s) { return s->writeBits(s, 8, 0xFF); };
    auto writeOneBit = [](ByteStream* s) { return s->writeBit(s, 1); };
    const Case cases[] = {
        {"writeByte, room 1", 1, 0, writeByte, true},
        {"writeByte, room 0", 0, 0, writeByte, false},
        {"writeByte after pending bits, room 2", 2, 3, writeByte, true},
        {"writeByte after pending bits, room 1", 1, 3, writeByte, false},
        {"write16, room 2", 2, 0, write16, true},
        {"write16, room 1", 1, 0, write16, false},
        {"write32, room 4", 4, 0, write32, true},
        {"write32, room 3", 3, 0, write32, false},
        {"flushBits of 111 (FF 00), room 2", 2, 3, flushBits, true},
        {"flushBits of 111 (FF 00), room 1", 1, 3, flushBits, false},
        {"flushBits with nothing pending, room 0", 0, 0, flushBits, true},
        {"writeBits of FF (FF 00), room 2", 2, 0, writeEightOnes, true},
        {"writeBits of FF (FF 00), room 1", 1, 0, writeEightOnes, false},
        {"writeBit completing FF, room 1", 1, 7, writeOneBit, false},
        {"writeBit completing FF, room 2", 2, 7, writeOneBit, true},
        {"writeBit completing nothing, room 0", 0, 3, writeOneBit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingStreamFixture f;
        const uint32_t start = kCountingCapacity - c.room;
        f.stream.position = start;
        f.stream.size = start;
        f.stream.bitBuffer = 0xFFu << (8 - c.pendingBits) & 0xFFu;
        f.stream.bitCount = c.pendingBits;
        if (c.fits) {
            EXPECT_EQ(c.operation(&f.stream), 1);
            EXPECT_EQ(f.status, kStatusBase);
        } else {
            EXPECT_EQ(c.operation(&f.stream), 0);
            EXPECT_EQ(f.status, kStatusBase | kStatusBufferEnd);
        }
        // Every case fills the room exactly, or counts the bytes that fit and
        // stops there: the capacity is reached and never passed.
        EXPECT_EQ(f.stream.position, kCountingCapacity);
        EXPECT_EQ(f.stream.size, kCountingCapacity);
    }
    EXPECT_EQ(kCountingCapacity, 0xFFFFFFFFu);
}

}  // namespace
