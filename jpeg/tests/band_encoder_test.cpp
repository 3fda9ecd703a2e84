// The band interface against Jpeg_EncodeStart: for the same pixels and
// settings the same bytes, however the rows are cut into bands (top-down or
// bottom-up, padded or not) and however small the output buffers are; its
// counting mode against the written length; and its refusals. Each run uses
// the CPU level the program runs at.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "quarnel.h"
#include "test_images.h"

namespace {

// Rows of the image's pixels, top row first, `pitch` bytes apart, in the
// order the band interface reads them: `bottomUp` stores the top row last.
struct RowStore {
    std::vector<uint8_t> bytes;
    // Points into bytes, so it stays right when a RowStore is moved, which hands over the same
    // heap buffer, but a copy would still point into the buffer of the store it was copied from.
    const uint8_t* top = nullptr;
    // Bytes from one image row to the one below it, negative when the top row is stored last.
    // Adding y * stride to top reaches row y in both layouts.
    ptrdiff_t stride = 0;
};

// Turns a TestImage, whose raster holds the bottom row first, into rows of the wanted order and
// pitch. With height 3, pitch 10 and bottomUp set, row 0 goes to offset 20, row 1 to 10 and row 2
// to 0, so top is bytes + 20 and stride is -10. The pitch must be at least the row's pixel bytes,
// or neighbouring rows overwrite each other.
RowStore StoreRows(const TestImage& image, uint32_t pitch, bool bottomUp) {
    RowStore store;
    const uint32_t rowBytes = image.width * image.BytesPerPixel();
    // The fill matters when pitch exceeds rowBytes: an encoder that took padding for pixels would
    // then give another stream than for tightly packed rows.
    store.bytes.assign(size_t{pitch} * image.height, 0xA5);  // padding bytes are junk
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* source = image.raster.data() + size_t{image.height - 1 - y} * image.rowStride;
        const uint32_t slot = bottomUp ? image.height - 1 - y : y;
        std::memcpy(store.bytes.data() + size_t{slot} * pitch, source, rowBytes);
    }
    // The pitch is made signed before it is negated. Negating the uint32_t itself would wrap, 48
    // becoming 4294967248 instead of -48.
    store.stride = bottomUp ? -static_cast<ptrdiff_t>(pitch) : static_cast<ptrdiff_t>(pitch);
    store.top = store.bytes.data() + (bottomUp ? size_t{image.height - 1} * pitch : 0);
    return store;
}

// One way of driving the encoder: how the rows are cut, how much output room a call gets and which
// way the rows lie in memory. None of the three may change the stream.
struct Schedule {
    std::string name;
    std::vector<uint32_t> bands;  // rows per band, repeated until the image ends
    size_t outputRoom;            // bytes of room each call gets (0: all the stream needs)
    bool bottomUp;
};

// Hands out the rows of `rows` in bands of the heights in `heights`, repeated
// until the image's `height` rows are given.
class BandFeeder {
public:
    // Keeps references to both the rows and the heights, so the two must outlive the feeder. The
    // heights must not be empty, since their count is the divisor that wraps the index in Refill.
    BandFeeder(const RowStore& rows, uint32_t height, const std::vector<uint32_t>& heights)
        : rows_(rows), height_(height), heights_(heights) {}

    // Points the band at the next rows once it has none left; false when all are given.
    bool Refill(QuarnelBand* band) {
        // A band with rows left is not touched, because the encoder has already moved its rows
        // pointer past those it took. Refilling it here would drop the remaining rows from the
        // picture.
        if (band->rowCount != 0 || nextRow_ == height_) {
            return false;
        }
        // The last band is cut to the rows that remain. Heights of {7} on a 29-row image give 7,
        // 7, 7, 7 and 1, and {3, 13, 1, 20, ...} on 48 rows gives 3, 13, 1, 20 and then 11 of the
        // 16. A height of 65535 therefore means the whole image at once.
        const uint32_t count = std::min(heights_[next_++ % heights_.size()], height_ - nextRow_);
        // The row index is signed here so that a negative stride walks back from top through the
        // buffer.
        band->rows = rows_.top + static_cast<ptrdiff_t>(nextRow_) * rows_.stride;
        band->stride = rows_.stride;
        band->rowCount = count;
        nextRow_ += count;
        return true;
    }

    // True once the last rows have been handed out, even if the encoder has not taken them from
    // the band yet.
    bool AllGiven() const { return nextRow_ == height_; }

private:
    const RowStore& rows_;
    uint32_t height_;
    const std::vector<uint32_t>& heights_;
    size_t next_ = 0;
    uint32_t nextRow_ = 0;
};

struct BandOutcome {
    std::vector<uint8_t> stream;
    uint64_t produced = 0;
    // Starts at a marker value that is left in place when the encoder refuses to start or the call
    // limit runs out.
    uint16_t finalStatus = 0xFFFF;
    bool protocolKept = true;  // every call returned what the rows and room explain
};

// Encodes through the band interface with the schedule's bands and room.
BandOutcome EncodeInBands(const QuarnelImage& settings, const RowStore& rows, uint32_t height,
                          const Schedule& schedule, size_t streamLength) {
    auto encoder = std::make_unique<QuarnelEncoder>();
    BandOutcome outcome;
    if (Quarnel_StartEncoder(encoder.get(), &settings) != QUARNEL_STATUS_OK) {
        outcome.protocolKept = false;
        return outcome;
    }
    // A room of 0 in the schedule becomes the expected length plus one byte, so a correct stream
    // never fills the buffer and no call needs to ask for more output.
    const size_t room = schedule.outputRoom == 0 ? streamLength + 1 : schedule.outputRoom;
    std::vector<uint8_t> buffer(room);
    QuarnelBand band = {};
    BandFeeder feeder(rows, height, schedule.bands);
    band.output = buffer.data();
    band.outputSize = buffer.size();
    // The limit turns an encoder that makes no progress into a failed test instead of a hang. It
    // has to be generous, because with a 1-byte buffer each stream byte costs a call.
    for (int calls = 0; calls < 10'000'000; ++calls) {
        // The result is not needed: false means that the band still has rows or that the image has
        // been handed out, and the encoder is called in both cases.
        feeder.Refill(&band);
        const uint16_t status = Quarnel_EncodeRows(encoder.get(), &band);
        // The encoder lowers outputSize by what it stored, so the difference is this call's share.
        // Those bytes must be copied out before the band is pointed back at the start of the
        // buffer, where the next call overwrites them.
        const size_t used = buffer.size() - band.outputSize;
        outcome.stream.insert(outcome.stream.end(), buffer.begin(), buffer.begin() + used);
        band.output = buffer.data();
        band.outputSize = buffer.size();
        if (status == QUARNEL_STATUS_NEED_OUTPUT) {
            // Asking for output is justified when the room was used to its last byte: with 61
            // bytes of room, a call that returns this status after storing 60 breaks the protocol.
            outcome.protocolKept &= used == buffer.size();
            continue;
        }
        if (status == QUARNEL_STATUS_NEED_ROWS) {
            // Asking for rows is justified when the band is empty and the image has more to give.
            // Refill ran before the call, so after the last band the encoder must finish or ask
            // for output.
            outcome.protocolKept &= band.rowCount == 0 && !feeder.AllGiven();
            continue;
        }
        outcome.finalStatus = status;
        break;
    }
    // produced is never reset between calls, though output and outputSize are, so it holds the
    // running total for the whole stream.
    outcome.produced = band.produced;
    return outcome;
}

// Counts through the band interface with the schedule's bands; the sum of `produced`.
uint64_t CountInBands(const QuarnelImage& settings, const RowStore& rows, uint32_t height,
                      const std::vector<uint32_t>& bands, uint16_t* finalStatus) {
    auto encoder = std::make_unique<QuarnelEncoder>();
    *finalStatus = Quarnel_StartEncoder(encoder.get(), &settings);
    if (*finalStatus != QUARNEL_STATUS_OK) {
        return 0;
    }
    // The output pointer stays null and the room 0, since counting stores nothing. The encoder is
    // thus expected never to ask for room, and a status other than a request for rows ends the
    // loop below.
    QuarnelBand band = {};
    BandFeeder feeder(rows, height, bands);
    for (;;) {
        feeder.Refill(&band);
        *finalStatus = Quarnel_EncodeRows(encoder.get(), &band);
        if (*finalStatus != QUARNEL_STATUS_NEED_ROWS) {
            return band.produced;
        }
    }
}

// A picture with edges and noise, so that the scan holds long codes and 0xFF bytes.
std::array<uint8_t, 3> BusyColour(uint32_t x, uint32_t y) {
    // Unsigned products wrap modulo 2^32, which scatters neighbouring coordinates over all 32 bits
    // and gives the same picture on each run.
    const uint32_t noise = (x * 2654435761u) ^ (y * 2246822519u);
    // The first component jumps between two levels every three columns: the top five noise bits
    // add 0..31 to 0 or 200, so it lies in 0..31 or 200..231 and never overflows a byte. The
    // second is a ramp that wraps at 256, the third plain noise.
    return {static_cast<uint8_t>(((x / 3) % 2) * 200 + (noise >> 27)),
            static_cast<uint8_t>((x * 7 + y * 3) & 0xFF),
            static_cast<uint8_t>((noise >> 13) & 0xFF)};
}

const std::vector<Schedule>& Schedules() {
    // Built once and kept for the life of the program, so the references that BandFeeder holds to
    // a schedule's heights stay valid.
    static const std::vector<Schedule> schedules = {
        {"one band, room for all", {65535}, 0, false},
        {"one band bottom-up, room for all", {65535}, 0, true},
        {"rows one at a time", {1}, 0, false},
        {"7-row bands bottom-up", {7}, 0, true},
        {"8-row bands", {8}, 0, false},
        {"16-row bands bottom-up", {16}, 0, true},
        {"a mix of band sizes", {3, 13, 1, 20, 16, 2, 9}, 0, false},
        {"one band, 1-byte output", {65535}, 1, false},
        {"rows one at a time, 1-byte output", {1}, 1, true},
        {"7-row bands, 61-byte output", {7}, 61, false},
        {"mixed bands, output near one MCU's margin", {5, 17, 32}, 3171, true},
        {"16-row bands, 4 KiB output", {16}, 4096, false},
        {"one band, 10000-byte output", {65535}, 10000, true},
    };
    return schedules;
}

struct ImageCase {
    uint32_t width;
    uint32_t height;
    uint16_t bitsPerPixel;
    uint8_t pixelOrder;
    uint8_t sampling;
    uint8_t quality;
};

TEST(BandEncoder, WritesJpegEncodeStartsBytesWhateverTheBandsAndTheRoom) {
    // The sizes mix whole and partial MCUs. At 37 x 29 with 16x16 MCUs there are 3 x 2 of them,
    // and the last covers 5 real columns and 13 real rows; at 64 x 48 with 16x8 MCUs the image
    // divides evenly into 4 x 6.
    const ImageCase cases[] = {
        {37, 29, 24, QUARNEL_PIXEL_ORDER_RGB, QUARNEL_SAMPLING_H2V2, 85},
        {64, 48, 24, QUARNEL_PIXEL_ORDER_BGR, QUARNEL_SAMPLING_H2V1, 100},
        {33, 19, 32, QUARNEL_PIXEL_ORDER_BGR, QUARNEL_SAMPLING_H1V1, 90},
        {48, 35, 32, QUARNEL_PIXEL_ORDER_RGB, QUARNEL_SAMPLING_H2V2, 50},
        {21, 40, 16, QUARNEL_PIXEL_ORDER_RGB, QUARNEL_SAMPLING_H2V1, 75},
        {16, 16, 16, QUARNEL_PIXEL_ORDER_BGR, QUARNEL_SAMPLING_H1V1, 95},
        {41, 23, 8, 0, QUARNEL_SAMPLING_H2V2, 100},
        {1, 1, 8, 0, QUARNEL_SAMPLING_H2V2, 85},
        {1, 17, 24, QUARNEL_PIXEL_ORDER_RGB, QUARNEL_SAMPLING_H2V2, 85},
    };
    for (const ImageCase& c : cases) {
        const TestImage image = MakeImage(c.width, c.height, c.bitsPerPixel, c.pixelOrder, BusyColour);
        const EncodeResult expected = CountThenWrite(ParamsFor(image, c.quality, c.sampling));
        // Without a good reference stream the comparisons below would mean nothing, so the test
        // stops here.
        ASSERT_EQ(expected.writeStatus, QUARNEL_STATUS_OK);
        const QuarnelImage settings = ImageFor(image, c.quality, c.sampling, QUARNEL_MODE_WRITE);
        for (const Schedule& schedule : Schedules()) {
            const uint32_t rowBytes = c.width * image.BytesPerPixel();
            // Each schedule runs with packed and with padded rows: for 37 pixels of 3 bytes the
            // pitches are 111 and 124.
            for (const uint32_t pitch : {rowBytes, rowBytes + 13}) {
                SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                             std::to_string(c.bitsPerPixel) + " bits, sampling " +
                             std::to_string(c.sampling) + ", " + schedule.name + ", pitch " +
                             std::to_string(pitch));
                const RowStore rows = StoreRows(image, pitch, schedule.bottomUp);
                // The expected length serves to size the buffer of schedules that leave the room
                // open; the stream itself is not passed in.
                const BandOutcome outcome = EncodeInBands(settings, rows, c.height, schedule,
                                                          expected.stream.size());
                EXPECT_EQ(outcome.finalStatus, QUARNEL_STATUS_OK);
                EXPECT_TRUE(outcome.protocolKept);
                EXPECT_EQ(outcome.produced, expected.stream.size());
                // Compared as a truth value so that a mismatch prints the two lengths rather than
                // the contents of both vectors.
                EXPECT_TRUE(outcome.stream == expected.stream)
                    << outcome.stream.size() << " bytes against " << expected.stream.size();
            }
        }
        // Counting has no output room to vary, so it is tried with a few ways of cutting the rows,
        // here stored bottom-up.
        for (const std::vector<uint32_t>& bands :
             {std::vector<uint32_t>{65535}, std::vector<uint32_t>{1}, std::vector<uint32_t>{7, 2}}) {
            const RowStore rows = StoreRows(image, c.width * image.BytesPerPixel(), true);
            uint16_t status = 0;
            const uint64_t counted = CountInBands(
                ImageFor(image, c.quality, c.sampling, QUARNEL_MODE_COUNT), rows, c.height, bands,
                &status);
            EXPECT_EQ(status, QUARNEL_STATUS_OK);
            EXPECT_EQ(counted, expected.countedLength);
        }
    }
}

TEST(BandEncoder, RefusesWhatJpegEncodeStartRefuses) {
    // Each entry has one bad field and acceptable values in the others, so the expected code can
    // come from that field alone.
    struct Refusal {
        const char* what;
        uint32_t width;
        uint32_t height;
        uint16_t bitsPerPixel;
        uint8_t quality;
        uint8_t sampling;
        uint8_t mode;
        uint16_t status;
    } refusals[] = {
        {"width 0", 0, 8, 24, 85, 0, QUARNEL_MODE_WRITE, QUARNEL_STATUS_BAD_DIMENSIONS},
        {"height 65536", 8, 65536, 24, 85, 0, QUARNEL_MODE_WRITE, QUARNEL_STATUS_BAD_DIMENSIONS},
        {"quality 0", 8, 8, 24, 0, 0, QUARNEL_MODE_WRITE, QUARNEL_STATUS_BAD_PARAMETER},
        {"quality 101", 8, 8, 24, 101, 0, QUARNEL_MODE_COUNT, QUARNEL_STATUS_BAD_PARAMETER},
        {"sampling 3", 8, 8, 8, 85, 3, QUARNEL_MODE_WRITE, QUARNEL_STATUS_BAD_PARAMETER},
        {"12 bits", 8, 8, 12, 85, 0, QUARNEL_MODE_WRITE, QUARNEL_STATUS_BAD_BITS_PER_PIXEL},
        {"mode 2", 8, 8, 24, 85, 0, 2, QUARNEL_STATUS_BAD_PARAMETER},
    };
    // 256 bytes hold 8 x 8 pixels of up to 4 bytes. They are far too few for 65536 rows, yet the
    // code expected there is the one for the dimensions.
    std::vector<uint8_t> pixels(64 * 4, 0x40);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // Jpeg_EncodeStart gives the same fields the same code.
        JpegEncodeParams params = {};
        params.srcData = pixels.data();
        params.srcSize = static_cast<uint32_t>(pixels.size());
        params.width = r.width;
        params.height = r.height;
        params.bitsPerPixel = r.bitsPerPixel;
        params.quality = r.quality;
        params.sampling = r.sampling;
        EXPECT_EQ(Jpeg_EncodeStart(&params, r.mode), r.status);

        QuarnelImage settings = {};
        settings.width = r.width;
        settings.height = r.height;
        settings.bitsPerPixel = r.bitsPerPixel;
        settings.quality = r.quality;
        settings.sampling = r.sampling;
        settings.mode = r.mode;
        auto encoder = std::make_unique<QuarnelEncoder>();
        EXPECT_EQ(Quarnel_StartEncoder(encoder.get(), &settings), r.status);
        // The refused encoder takes nothing and keeps refusing.
        std::vector<uint8_t> out(64, 0xEE);
        // The band itself is in order: 8 rows, 32 bytes apart, fill the 256 bytes exactly. The
        // refusal can therefore come only from the failed start.
        QuarnelBand band = {pixels.data(), 32, 8, 0, out.data(), out.size(), 0};
        EXPECT_EQ(Quarnel_EncodeRows(encoder.get(), &band), r.status);
        EXPECT_EQ(band.rowCount, 8u);
        EXPECT_EQ(band.produced, 0u);
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
    }
}

// Each mistake in a call has its own code, and a started encoder refuses
// every later call with it: a good band afterwards does not revive it.
TEST(BandEncoder, ABadBandIsRefusedWithItsOwnCodeAndTheEncoderStaysRefused) {
    const TestImage image = MakeImage(16, 16, 24, QUARNEL_PIXEL_ORDER_RGB, SmoothColour);
    const RowStore rows = StoreRows(image, 48, false);
    std::vector<uint8_t> out(100000);
    // Each case spoils one thing in a call that is otherwise like the good band further down. The
    // huge stride is tried with both signs because bottom-up rows make negative strides
    // legitimate, so the sign alone cannot decide.
    struct BadBand {
        const char* what;
        bool nullRows;
        bool nullOutput;
        ptrdiff_t stride;
        bool nullBand;
        uint16_t code;
    } cases[] = {
        {"rows null with rows to take", true, false, 48, false, QUARNEL_STATUS_NO_ROWS},
        {"output null with room", false, true, 48, false, QUARNEL_STATUS_NO_OUTPUT},
        {"a stride no memory can have", false, false, ptrdiff_t{1} << 50, false,
         QUARNEL_STATUS_BAD_STRIDE},
        {"a negative stride no memory can have", false, false, -(ptrdiff_t{1} << 50), false,
         QUARNEL_STATUS_BAD_STRIDE},
        {"no band at all", false, false, 48, true, QUARNEL_STATUS_NO_BAND},
    };
    for (const BadBand& c : cases) {
        SCOPED_TRACE(c.what);
        // A new encoder for each case, since a refusal sticks and would hide the code of the next
        // mistake.
        auto encoder = std::make_unique<QuarnelEncoder>();
        const QuarnelImage settings =
            ImageFor(image, 85, QUARNEL_SAMPLING_H2V2, QUARNEL_MODE_WRITE);
        ASSERT_EQ(Quarnel_StartEncoder(encoder.get(), &settings), QUARNEL_STATUS_OK);
        QuarnelBand band = {c.nullRows ? nullptr : rows.top, c.stride, 16, 0,
                            c.nullOutput ? nullptr : out.data(), out.size(), 0};
        EXPECT_EQ(Quarnel_EncodeRows(encoder.get(), c.nullBand ? nullptr : &band), c.code);
        EXPECT_EQ(band.produced, 0u);
        // The codes for a bad call differ from QUARNEL_STATUS_BAD_PARAMETER in the low four bits
        // alone, so a caller can recognise the whole group by masking them off. A new code of this
        // kind must keep to that range.
        EXPECT_EQ(c.code & 0xFFF0, QUARNEL_STATUS_BAD_PARAMETER);
        QuarnelBand good = {rows.top, rows.stride, 16, 0, out.data(), out.size(), 0};
        EXPECT_EQ(Quarnel_EncodeRows(encoder.get(), &good), c.code);
        EXPECT_EQ(good.produced, 0u);
    }
    // An encoder that was never started (zeroed memory) is refused.
    auto fresh = std::make_unique<QuarnelEncoder>();
    // Cleared explicitly, so the check rests on known zero bytes and not on how the encoder object
    // was created.
    std::memset(fresh.get(), 0, sizeof(QuarnelEncoder));
    QuarnelBand band = {rows.top, rows.stride, 16, 0, out.data(), out.size(), 0};
    EXPECT_EQ(Quarnel_EncodeRows(fresh.get(), &band), QUARNEL_STATUS_NOT_STARTED);
    EXPECT_EQ(Quarnel_EncodeRows(nullptr, &band), QUARNEL_STATUS_NOT_STARTED);
    EXPECT_EQ(Quarnel_StartEncoder(fresh.get(), nullptr), QUARNEL_STATUS_BAD_PARAMETER);
}

// Every code the library returns has words of its own; anything else is unknown.
TEST(BandEncoder, EveryStatusCodeHasItsOwnText) {
    const uint16_t codes[] = {
        QUARNEL_STATUS_OK,
        QUARNEL_STATUS_NEED_ROWS,
        QUARNEL_STATUS_NEED_OUTPUT,
        QUARNEL_STATUS_BAD_DIMENSIONS,
        QUARNEL_STATUS_BAD_PARAMETER,
        QUARNEL_STATUS_BAD_BITS_PER_PIXEL,
        QUARNEL_STATUS_NOT_STARTED,
        QUARNEL_STATUS_NO_BAND,
        QUARNEL_STATUS_NO_ROWS,
        QUARNEL_STATUS_BAD_STRIDE,
        QUARNEL_STATUS_NO_OUTPUT,
        QUARNEL_STATUS_SMALL_STATE,
        QUARNEL_STATUS_MISALIGNED_STATE,
        QUARNEL_STATUS_SOI_EOI_BUFFER_END,
        QUARNEL_STATUS_APP0_BUFFER_END,
        QUARNEL_STATUS_DHT_BUFFER_END,
        QUARNEL_STATUS_DQT_BUFFER_END,
        QUARNEL_STATUS_SOF0_BUFFER_END,
        QUARNEL_STATUS_SCAN_BUFFER_END,
        QUARNEL_STATUS_SCAN_FAILED,
    };
    // Held as std::string so that the comparisons below look at the characters and not at
    // pointers.
    const std::string unknown = Quarnel_StatusText(0x1234);
    EXPECT_EQ(unknown, "unknown status code");
    std::vector<std::string> texts;
    for (const uint16_t code : codes) {
        const std::string text = Quarnel_StatusText(code);
        EXPECT_NE(text, unknown) << std::hex << code;
        // Looks for the text among those of the codes before it, so after the loop all of them are
        // known to differ pairwise.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text;
        texts.push_back(text);
    }
    EXPECT_EQ(Quarnel_StatusText(QUARNEL_STATUS_BASE), unknown);
}

// The bound holds whatever the pixels: noise at quality 100, the largest
// streams a raster gives, in every format and sampling, wide and tiny. It is
// refused (0) where the encoder refuses the image.
TEST(BandEncoder, MaxStreamSizeHoldsEveryStream) {
    // Hashes the coordinates into three bytes. The low bits of a product depend only on the low
    // bits of its factors, so the shifts fold the high bits down before the low 24 are used as
    // colour.
    const auto noise = [](uint32_t x, uint32_t y) {
        uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        return std::array<uint8_t, 3>{uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)};
    };
    struct Size {
        uint32_t width, height;
    };
    // One pixel, a size just past a 16x8 MCU in both directions (four such MCUs for 17 x 9), and
    // one that divides evenly, 160 x 48 being 30 MCUs of 16x16.
    for (const Size size : {Size{1, 1}, Size{17, 9}, Size{160, 48}}) {
        for (const uint16_t bits : {8, 16, 24, 32}) {
            for (const uint8_t sampling :
                 {QUARNEL_SAMPLING_H2V2, QUARNEL_SAMPLING_H2V1, QUARNEL_SAMPLING_H1V1}) {
                const TestImage image = MakeImage(size.width, size.height, bits, 0, noise);
                const EncodeResult result = CountThenWrite(ParamsFor(image, 100, sampling));
                ASSERT_EQ(result.countStatus, QUARNEL_STATUS_OK);
                const QuarnelImage settings = ImageFor(image, 100, sampling, QUARNEL_MODE_COUNT);
                const uint64_t bound = Quarnel_MaxStreamSize(&settings);
                // This is the promise callers rely on when they size a buffer once from the bound
                // and then encode into it.
                EXPECT_GE(bound, result.countedLength)
                    << size.width << "x" << size.height << " " << bits << " " << int(sampling);
                // Not wildly above: the most a block takes, for each block, plus the headers.
                EXPECT_LE(bound, 1000 + uint64_t{result.countedLength} * 8 + 6 * 518 * 10 * 4);
            }
        }
    }
    const TestImage image = MakeImage(8, 8, 24, 0, SmoothColour);
    QuarnelImage bad = ImageFor(image, 0, QUARNEL_SAMPLING_H2V2, QUARNEL_MODE_WRITE);
    EXPECT_EQ(Quarnel_MaxStreamSize(&bad), 0u);
    // Starts again from good settings, and bitsPerPixel is restored below before the width is
    // cleared, so each refusal has a single cause.
    bad = ImageFor(image, 85, QUARNEL_SAMPLING_H2V2, QUARNEL_MODE_WRITE);
    bad.bitsPerPixel = 12;
    EXPECT_EQ(Quarnel_MaxStreamSize(&bad), 0u);
    bad.bitsPerPixel = 24;
    bad.width = 0;
    EXPECT_EQ(Quarnel_MaxStreamSize(&bad), 0u);
    EXPECT_EQ(Quarnel_MaxStreamSize(nullptr), 0u);
}

TEST(BandEncoder, RowsPastTheImageStayInTheBandAndACompleteStreamStaysComplete) {
    const TestImage image = MakeImage(24, 10, 8, 0, SmoothColour);
    const EncodeResult expected = CountThenWrite(ParamsFor(image, 85, QUARNEL_SAMPLING_H2V2));
    // Twelve rows given for a ten-row image (the first ten rows of the same picture).
    const TestImage taller = MakeImage(24, 12, 8, 0, SmoothColour);
    const RowStore rows = StoreRows(taller, 24, false);
    auto encoder = std::make_unique<QuarnelEncoder>();
    const QuarnelImage settings = ImageFor(image, 85, QUARNEL_SAMPLING_H2V2, QUARNEL_MODE_WRITE);
    ASSERT_EQ(Quarnel_StartEncoder(encoder.get(), &settings), QUARNEL_STATUS_OK);
    // The 100 spare bytes let a stream that runs too long show up as a larger produced, and leave
    // room for the further call at the end.
    std::vector<uint8_t> out(expected.stream.size() + 100, 0);
    QuarnelBand band = {rows.top, rows.stride, 12, 0, out.data(), out.size(), 0};
    EXPECT_EQ(Quarnel_EncodeRows(encoder.get(), &band), QUARNEL_STATUS_OK);
    // Ten of the twelve rows are taken: the count drops to 2 and the pointer moves on by 10 * 24 =
    // 240 bytes, to the first row not used.
    EXPECT_EQ(band.rowCount, 2u);
    EXPECT_EQ(band.rows, rows.top + 10 * 24);
    ASSERT_EQ(band.produced, expected.stream.size());
    out.resize(expected.stream.size());
    EXPECT_EQ(out, expected.stream);
    // A further call on the complete stream adds nothing and takes nothing.
    const uint64_t produced = band.produced;
    // The band still offers two rows and 100 bytes of room, so nothing but the finished stream can
    // keep this call from taking or storing more.
    EXPECT_EQ(Quarnel_EncodeRows(encoder.get(), &band), QUARNEL_STATUS_OK);
    EXPECT_EQ(band.produced, produced);
    EXPECT_EQ(band.rowCount, 2u);
}

// An output room of 4 GiB or more, reserved but never touched beyond the
// stream's own bytes, is room like any other: the whole stream is stored in
// one call. A size cut to 32 bits would leave 0 or 64 bytes of it.
TEST(BandEncoder, OutputRoomOfFourGiBOrMoreIsUsedWhole) {
    if (sizeof(size_t) < 8) {
        GTEST_SKIP() << "no room of 4 GiB in a 32-bit address space";
    }
    const TestImage image = MakeImage(64, 48, 24, 0, SmoothColour);
    const EncodeResult expected = CountThenWrite(ParamsFor(image, 85, QUARNEL_SAMPLING_H2V2));
    const RowStore rows = StoreRows(image, 64 * 3, true);
    for (const uint64_t room : {uint64_t{1} << 32, (uint64_t{1} << 32) + 64}) {
        SCOPED_TRACE(room);
        // MAP_NORESERVE asks the system not to set aside swap for the whole range, and anonymous
        // pages get memory when first touched, so the few pages the stream reaches are all it
        // costs.
        void* reserved = mmap(nullptr, room, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(reserved, MAP_FAILED);
        auto encoder = std::make_unique<QuarnelEncoder>();
        const QuarnelImage settings =
            ImageFor(image, 85, QUARNEL_SAMPLING_H2V2, QUARNEL_MODE_WRITE);
        ASSERT_EQ(Quarnel_StartEncoder(encoder.get(), &settings), QUARNEL_STATUS_OK);
        QuarnelBand band = {rows.top, rows.stride, image.height, 0, reserved,
                            static_cast<size_t>(room), 0};
        EXPECT_EQ(Quarnel_EncodeRows(encoder.get(), &band), QUARNEL_STATUS_OK);
        ASSERT_EQ(band.produced, expected.stream.size());
        // The remaining room must be lowered in full width: from 2^32 bytes it stays just below 4
        // GiB after a short stream.
        EXPECT_EQ(band.outputSize, room - expected.stream.size());
        const auto* stored = static_cast<const uint8_t*>(reserved);
        EXPECT_TRUE(std::equal(expected.stream.begin(), expected.stream.end(), stored));
        munmap(reserved, room);
    }
}

// An encoder in memory of exactly Quarnel_EncoderSize bytes, against a guard
// page: rows given one at a time fill its MCU-row room to the last byte, and
// the stream is Jpeg_EncodeStart's. A narrow image needs kilobytes.
TEST(BandEncoder, EncoderInMemoryOfItsOwnSizeWritesTheSameStream) {
    struct Case {
        uint32_t width;
        uint32_t height;
        uint16_t bitsPerPixel;
        uint8_t sampling;
    };
    const Case cases[] = {
        {300, 37, 24, QUARNEL_SAMPLING_H2V2}, {61, 20, 32, QUARNEL_SAMPLING_H2V1},
        {33, 17, 16, QUARNEL_SAMPLING_H1V1},  {45, 19, 8, QUARNEL_SAMPLING_H2V2},
        {1, 1, 24, QUARNEL_SAMPLING_H2V2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                     std::to_string(c.bitsPerPixel));
        const TestImage image = MakeImage(c.width, c.height, c.bitsPerPixel, 0, SmoothColour);
        const EncodeResult expected = CountThenWrite(ParamsFor(image, 85, c.sampling));
        const QuarnelImage settings = ImageFor(image, 85, c.sampling, QUARNEL_MODE_WRITE);
        const size_t size = Quarnel_EncoderSize(&settings);
        ASSERT_GT(size, 0u);
        // The largest case has 300 columns of 3 bytes over 16 rows, 14400 bytes of pixels, so the
        // limit leaves ample space for the encoder's other state.
        EXPECT_LT(size, size_t{64} << 10);
        // The block ends at the guard page, so an access one byte past it faults at once. Its
        // start is then the page boundary minus size, which is aligned for the encoder only if the
        // reported size is a multiple of the alignment.
        GuardedBuffer memory(size, GuardedBuffer::Flush::AgainstEnd);
        ASSERT_EQ(Quarnel_StartEncoderInMemory(memory.data(), size, &settings), QUARNEL_STATUS_OK);
        auto* encoder = reinterpret_cast<QuarnelEncoder*>(memory.data());
        const RowStore rows = StoreRows(image, image.width * image.BytesPerPixel(), true);
        // Exactly the stream's length, with no spare byte: the last call must report success
        // although the room is then full.
        std::vector<uint8_t> out(expected.stream.size());
        QuarnelBand band = {};
        band.stride = rows.stride;
        band.output = out.data();
        band.outputSize = out.size();
        // Lets the loop take the first row. Any other status ends it early, and the assertion
        // after the loop then reports it.
        uint16_t status = QUARNEL_STATUS_NEED_ROWS;
        for (uint32_t y = 0; y < image.height && status == QUARNEL_STATUS_NEED_ROWS; ++y) {
            // The row fields are set anew for each call, but output and outputSize are not: the
            // encoder moves them past what it stored, so the pieces join up in out.
            band.rows = rows.top + static_cast<ptrdiff_t>(y) * rows.stride;
            band.rowCount = 1;
            status = Quarnel_EncodeRows(encoder, &band);
        }
        ASSERT_EQ(status, QUARNEL_STATUS_OK);
        EXPECT_EQ(out, expected.stream);
    }
}

// Memory that cannot hold the encoder is refused with its own code, and the
// encoder then refuses every call; a full QuarnelEncoder holds any image.
TEST(BandEncoder, MemoryTooSmallOrMisalignedIsRefused) {
    const TestImage image = MakeImage(640, 32, 24, 0, SmoothColour);
    const QuarnelImage settings = ImageFor(image, 85, QUARNEL_SAMPLING_H2V2, QUARNEL_MODE_WRITE);
    const size_t size = Quarnel_EncoderSize(&settings);
    ASSERT_GT(size, 0u);
    // 64-bit words give the alignment the encoder needs. Rounding down loses at most 7 bytes and
    // the two extra words add 16, so at least size + 9 bytes are there and the attempt at memory +
    // 4 stays inside them.
    std::vector<uint64_t> words(size / 8 + 2);
    auto* memory = reinterpret_cast<uint8_t*>(words.data());
    EXPECT_EQ(Quarnel_StartEncoderInMemory(memory, size - 1, &settings),
              QUARNEL_STATUS_SMALL_STATE);
    const RowStore rows = StoreRows(image, 640 * 3, false);
    std::vector<uint8_t> out(1 << 16);
    QuarnelBand band = {rows.top, rows.stride, 16, 0, out.data(), out.size(), 0};
    // The refused start has left its code in the memory, and this call, with a good band, must
    // give that same code back.
    EXPECT_EQ(Quarnel_EncodeRows(reinterpret_cast<QuarnelEncoder*>(memory), &band),
              QUARNEL_STATUS_SMALL_STATE);
    EXPECT_EQ(band.produced, 0u);
    // Four bytes past an 8-byte boundary: the space is sufficient, so the alignment is the one
    // thing wrong.
    EXPECT_EQ(Quarnel_StartEncoderInMemory(memory + 4, size, &settings),
              QUARNEL_STATUS_MISALIGNED_STATE);
    EXPECT_EQ(Quarnel_StartEncoderInMemory(memory, 16, &settings), QUARNEL_STATUS_SMALL_STATE);
    EXPECT_EQ(Quarnel_StartEncoderInMemory(nullptr, size, &settings),
              QUARNEL_STATUS_BAD_PARAMETER);
    EXPECT_EQ(Quarnel_StartEncoderInMemory(memory, size, nullptr), QUARNEL_STATUS_BAD_PARAMETER);
    QuarnelImage bad = settings;
    bad.quality = 0;
    EXPECT_EQ(Quarnel_EncoderSize(&bad), 0u);
    // The memory is large enough for good settings, so the code must name the parameter and not
    // the size.
    EXPECT_EQ(Quarnel_StartEncoderInMemory(memory, size, &bad), QUARNEL_STATUS_BAD_PARAMETER);
    EXPECT_EQ(Quarnel_EncoderSize(nullptr), 0u);
    // The widest image needs all of a QuarnelEncoder, and fits it.
    QuarnelImage widest = settings;
    // One row is now 65535 * 4 = 262140 bytes and sixteen of them take 4194240. The lower limit
    // below allows less than 64 KiB of slack, under a quarter of a row, so QuarnelEncoder can be
    // neither too small nor generously oversized.
    widest.width = 65535;
    widest.bitsPerPixel = 32;
    EXPECT_LE(Quarnel_EncoderSize(&widest), sizeof(QuarnelEncoder));
    EXPECT_GT(Quarnel_EncoderSize(&widest), sizeof(QuarnelEncoder) - (size_t{64} << 10));
}

}  // namespace
