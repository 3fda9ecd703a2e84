#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "context/encode_status.h"
#include "stream/byte_stream.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

// A memory stream over a buffer with guard bytes behind its declared size.
struct MemoryStreamFixture {
    explicit MemoryStreamFixture(uint32_t size, int writeOrder = kBigEndian)
        : bytes(size + 8, 0xEE) {
        InitMemoryStream(&stream, bytes.data(), size, &status);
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

// Places `count` (0..7) bits, the low bits of `bits`, as the stream's partial byte.
void PlaceBits(ByteStream* stream, uint32_t count, uint32_t bits) {
    stream->bitBuffer = (bits << (8 - count)) & 0xFFu;
    stream->bitCount = count;
}

struct CountingStreamFixture {
    CountingStreamFixture() { InitCountingStream(&stream, &status); }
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
    MemoryStreamFixture big(2, kBigEndian);
    MemoryStreamFixture little(2, kLittleEndian);
    for (MemoryStreamFixture* f : {&big, &little}) {
        ASSERT_EQ(f->stream.write16(&f->stream, 0xFFD8), 1);
    }
    EXPECT_EQ(big.Written(), (std::vector<uint8_t>{0xFF, 0xD8}));
    EXPECT_EQ(little.Written(), (std::vector<uint8_t>{0xD8, 0xFF}));

    // A fresh stream writes little-endian until told otherwise.
    std::array<uint8_t, 2> raw = {};
    uint16_t status = kStatusBase;
    ByteStream fresh;
    InitMemoryStream(&fresh, raw.data(), 2, &status);
    ASSERT_EQ(fresh.write16(&fresh, 0x1234), 1);
    EXPECT_EQ(raw, (std::array<uint8_t, 2>{0x34, 0x12}));
}

TEST(MemoryStream, WholeBytesAreNeverStuffed) {
    MemoryStreamFixture f(4);
    ASSERT_EQ(f.stream.writeByte(&f.stream, 0xFF), 1);
    EXPECT_EQ(f.Written(), (std::vector<uint8_t>{0xFF}));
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
        {7, 0x7F, {0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        MemoryStreamFixture memory(4);
        CountingStreamFixture counting;
        PlaceBits(&memory.stream, c.count, c.bits);
        ASSERT_EQ(memory.stream.flushBits(&memory.stream), 1);
        PlaceBits(&counting.stream, c.count, c.bits);
        ASSERT_EQ(counting.stream.flushBits(&counting.stream), 1);
        EXPECT_EQ(memory.Written(), c.expected) << int(c.count) << " bits " << c.bits;
        EXPECT_EQ(counting.stream.size, c.expected.size()) << int(c.count) << " bits " << c.bits;
        EXPECT_EQ(memory.stream.bitCount, 0u);
    }
}

TEST(MemoryStream, FlushFailsWhenThePadByteDoesNotFit) {
    MemoryStreamFixture f(0);
    PlaceBits(&f.stream, 3, 0b101);
    EXPECT_EQ(f.stream.flushBits(&f.stream), 0);
    EXPECT_EQ(f.status, kStatusBase | kStatusBufferEnd);
    EXPECT_TRUE(f.GuardIntact());
}

TEST(MemoryStream, WriteByteStoresPendingBitsUnpadded) {
    MemoryStreamFixture f(4);
    PlaceBits(&f.stream, 3, 0b101);
    ASSERT_EQ(f.stream.writeByte(&f.stream, 0x12), 1);
    EXPECT_EQ(f.Written(), (std::vector<uint8_t>{0xA0, 0x12}));
}

// The counting stream must count exactly what the memory stream stores, for
// any mix of partial bytes and byte operations.
TEST(CountingStream, CountsWhatTheMemoryStreamStores) {
    MemoryStreamFixture memory(4096);
    CountingStreamFixture counting;
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int i = 0; i < 2000; ++i) {
        const uint32_t op = next() % 5;
        const uint32_t value = next();
        const uint8_t count = static_cast<uint8_t>(next() % 8);
        ByteStream* streams[] = {&memory.stream, &counting.stream};
        for (ByteStream* s : streams) {
            switch (op) {
                case 0:  // runs of ones provoke stuffing when flushed
                    PlaceBits(s, count, value | 0x7F);
                    break;
                case 1:
                    PlaceBits(s, count, value);
                    break;
                case 2:
                    s->writeByte(s, static_cast<uint8_t>(value));
                    break;
                case 3:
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
    InitMemoryStream(&s, small.data(), UINT32_MAX, &status);
    s.position = UINT32_MAX;
    EXPECT_EQ(s.writeByte(&s, 0x11), 0);
    EXPECT_EQ(s.write16(&s, 0x1111), 0);
    EXPECT_EQ(status, kStatusBase | kStatusBufferEnd);
    EXPECT_EQ(s.position, UINT32_MAX);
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
    auto flushBits = [](ByteStream* s) { return s->flushBits(s); };
    const Case cases[] = {
        {"writeByte, room 1", 1, 0, writeByte, true},
        {"writeByte, room 0", 0, 0, writeByte, false},
        {"writeByte after pending bits, room 2", 2, 3, writeByte, true},
        {"writeByte after pending bits, room 1", 1, 3, writeByte, false},
        {"write16, room 2", 2, 0, write16, true},
        {"write16, room 1", 1, 0, write16, false},
        {"flushBits of 111 (FF 00), room 2", 2, 3, flushBits, true},
        {"flushBits of 111 (FF 00), room 1", 1, 3, flushBits, false},
        {"flushBits with nothing pending, room 0", 0, 0, flushBits, true},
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
