// Fuzz target: Jpeg_EncodeStart with arbitrary parameter blocks, raster and
// buffer sizes, and modes.
//
// The first input bytes choose every field of the parameter block (out-of-range
// values included), the mode, the raster size relative to what the image needs
// and an output capacity relative to the stream's length; the rest of the input
// is pixel data. Rasters and output buffers end flush against an inaccessible
// page, so one byte read or written too far faults; buffers that a call must not
// touch are inaccessible pages.
//
// For every input the target checks the documented contract:
// - a rejected request returns its validation code (width/height 0 or above
//   65535: 0x2030; quality, sampling or mode out of range: 0x2F00; bits per pixel:
//   0x21A0; in that order), touches neither buffer and changes no field;
// - a valid request writes no field but dstSize;
// - the counting pass returns 0 and a nonzero length when the raster holds the
//   image, otherwise the short-raster status (0x2085, or 0x2080 for a grey line
//   that starts past the raster's end) with dstSize 0; a writing pass over the
//   same short raster fails the same way;
// - a writing pass into exactly the counted length succeeds with that length,
//   and libjpeg-turbo decodes the stream to the requested size and sampling;
// - a writing pass with any other capacity succeeds with the same bytes when they
//   fit, and otherwise fails with the code of the stage whose bytes ran past the
//   end (located from the marker segments of the complete stream), dstSize 0, and
//   the buffer holding a prefix of the complete stream and nothing else;
// - every check runs at a CPU level chosen by the input among those the machine
//   has (the test-only switch caps the level), and a complete stream from any
//   level equals the portable path's byte for byte.
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "guarded_buffer.h"
#include "jpeg_decoder.h"
#include "quarnel.h"

#if QUARNEL_FUZZ_CPU_LEVELS
#include "api/jpeg_encode_start.h"
#include "context/cpu_level.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;
#endif

namespace {

#if QUARNEL_FUZZ_CPU_LEVELS
// The CPU level of the current input's calls (see ChooseCpuLevel).
CpuLevel runLevel = CpuLevel::kPortable;

uint16_t EncodeStart(JpegEncodeParams* params, uint8_t mode) {
    return EncodeStartAtLevel(params, mode, runLevel);
}
#else
uint16_t EncodeStart(JpegEncodeParams* params, uint8_t mode) {
    return Jpeg_EncodeStart(params, mode);
}
#endif

constexpr uint16_t kBadDimensions = 0x2030;
constexpr uint16_t kBadParameter = 0x2F00;
constexpr uint16_t kBadBitsPerPixel = 0x21A0;

// Whole encodes are kept small so that every run is fast: larger images get a
// raster too short for them, which fails within the first MCU row.
constexpr uint64_t kMaxEncodedPixels = uint64_t{1} << 16;
// Dimensions drawn "in range" stay below this, so that most runs encode small
// images; 65535 and the other edges come from the edge list.
constexpr uint32_t kMaxDrawnDimension = 4096;
constexpr uint64_t kMaxRasterBytes = uint64_t{1} << 18;
// A writing pass over a short raster fails within the first MCU row; for images
// at most this wide that row's stream fits in kShortRasterCapacity: 16 rows of
// 256 pixels in three components, and a block codes to at most 1665 bits
// (a 16-bit code and 11 bits for DC, 63 times 16 and 10 bits for AC), under
// 7 bytes a sample even with every byte stuffed.
constexpr uint32_t kShortRasterMaxWidth = 256;
constexpr uint32_t kShortRasterCapacity = 1u << 18;

uint32_t TakeDimension(FuzzInput& in) {
    static constexpr uint32_t kEdges[] = {0,    1,     2,     7,     8,           9,
                                          15,   16,    17,    31,    33,          4095,
                                          4097, 65535, 65536, 65537, 0x80000000u, 0xFFFFFFFFu};
    const uint8_t kind = in.Byte();
    switch (kind % 8) {
        case 5:
            return kEdges[in.Byte() % std::size(kEdges)];
        case 6:
            return 1u + in.Uint16() % kMaxDrawnDimension;
        case 7:
            return in.Uint32();
        default:
            return 1u + in.Byte() % 48;
    }
}

uint16_t TakeBitsPerPixel(FuzzInput& in) {
    const uint8_t kind = in.Byte();
    if (kind >= 0xF0) {
        return in.Uint16();
    }
    static constexpr uint16_t kFormats[] = {8, 16, 24, 32};
    return kFormats[kind % 4];
}

uint8_t TakeQuality(FuzzInput& in) {
    const uint8_t kind = in.Byte();
    return kind >= 0xE0 ? in.Byte() : static_cast<uint8_t>(1 + kind % 100);
}

uint8_t TakeSmallOrRaw(FuzzInput& in, uint8_t validCount) {
    const uint8_t kind = in.Byte();
    return kind >= 0xF0 ? in.Byte() : static_cast<uint8_t>(kind % validCount);
}

// The rejection the validation rules give, checked in their order; nothing when
// the request is valid.
std::optional<uint16_t> ExpectedRejection(const JpegEncodeParams& p, uint8_t mode) {
    if (p.width == 0 || p.height == 0 || p.width > 65535 || p.height > 65535) {
        return kBadDimensions;
    }
    if (p.quality == 0 || p.quality > 100 || p.sampling > 2) {
        return kBadParameter;
    }
    if (p.bitsPerPixel != 8 && p.bitsPerPixel != 16 && p.bitsPerPixel != 24 &&
        p.bitsPerPixel != 32) {
        return kBadBitsPerPixel;
    }
    if (mode > 1) {
        return kBadParameter;
    }
    return std::nullopt;
}

// Raster geometry, in 64 bits: bottom-up rows padded to 4 bytes; the last row in
// memory (the image's top row) need not be padded.
struct Geometry {
    uint64_t bytesPerPixel;
    uint64_t rowStride;
    uint64_t neededBytes;
};

Geometry GeometryOf(const JpegEncodeParams& p) {
    Geometry g;
    g.bytesPerPixel = p.bitsPerPixel / 8u;
    g.rowStride = (uint64_t{p.width} * p.bitsPerPixel + 31) / 32 * 4;
    g.neededBytes = (uint64_t{p.height} - 1) * g.rowStride + p.width * g.bytesPerPixel;
    return g;
}

// The status of an encode whose raster (srcSize bytes) is shorter than the image
// needs. Colour fetches test each line's end before reading and OR in 0x05. The
// grey fetch tests where each line starts: a line that starts at or past the
// end fails without 0x05, one that starts inside and runs past it fails with
// 0x05. MCUs go left to right from the top MCU row, lines top to bottom, so the
// first failing line is found by walking them in that order.
uint16_t ShortRasterStatus(const JpegEncodeParams& p, const Geometry& g, uint32_t srcSize) {
    if (p.bitsPerPixel != 8) {
        return 0x2085;
    }
    for (uint64_t mcuTop = 0; mcuTop < p.height; mcuTop += 8) {
        for (uint64_t x0 = 0; x0 < p.width; x0 += 8) {
            const uint64_t realCount = p.width - x0 < 8 ? p.width - x0 : 8;
            for (uint64_t y = mcuTop; y < mcuTop + 8 && y < p.height; ++y) {
                const uint64_t lineStart = (p.height - 1 - y) * g.rowStride + x0;
                if (lineStart >= srcSize) {
                    return 0x2080;
                }
                if (lineStart + realCount > srcSize) {
                    return 0x2085;
                }
            }
        }
    }
    FUZZ_CHECK(false, "raster of %u bytes is not short", srcSize);
    return 0;
}

uint32_t ChooseSourceSize(FuzzInput& in, uint64_t needed) {
    const uint8_t kind = in.Byte();
    const uint32_t delta = in.Uint16();
    uint64_t size = needed;
    switch (kind % 8) {
        case 0:
        case 1:
        case 2:
            break;
        case 3:
            size = needed - 1;
            break;
        case 4:
            size = needed - 1 - delta % needed;  // needed >= 1
            break;
        case 5:
            size = needed + delta % 64;
            break;
        case 6:
            size = delta;
            break;
        default:
            size = 0;
            break;
    }
    return static_cast<uint32_t>(size < 0xFFFFFFFFu ? size : 0xFFFFFFFFu);
}

// Where the segments of a complete stream end: SOI, then APP0, DHT, DQT, SOF0
// and SOS as marker segments (ITU T.81 B.1.1.4: the length counts itself but not
// the marker), then entropy-coded data and EOI.
struct StreamLayout {
    size_t app0End = 0;
    size_t dhtEnd = 0;
    size_t dqtEnd = 0;
    size_t sof0End = 0;
    size_t scanHeaderEnd = 0;
};

StreamLayout CheckLayout(const std::vector<uint8_t>& s, const JpegEncodeParams& p) {
    FUZZ_CHECK(s.size() >= 4 && s[0] == 0xFF && s[1] == 0xD8, "no SOI");
    FUZZ_CHECK(s[s.size() - 2] == 0xFF && s[s.size() - 1] == 0xD9, "no EOI at the end");
    static constexpr uint8_t kMarkers[] = {0xE0, 0xC4, 0xDB, 0xC0, 0xDA};
    size_t ends[5] = {};
    size_t position = 2;
    for (size_t i = 0; i < 5; ++i) {
        FUZZ_CHECK(
            position + 4 <= s.size() && s[position] == 0xFF && s[position + 1] == kMarkers[i],
            "segment %zu is not marker FF %02X", i, kMarkers[i]);
        const size_t length = size_t{s[position + 2]} << 8 | s[position + 3];
        if (kMarkers[i] == 0xC0) {
            // SOF0: P, Y (height), X (width), Nf (T.81 B.2.2).
            FUZZ_CHECK(length >= 8 && s[position + 4] == 8, "SOF0 precision");
            const uint32_t height = uint32_t{s[position + 5]} << 8 | s[position + 6];
            const uint32_t width = uint32_t{s[position + 7]} << 8 | s[position + 8];
            FUZZ_CHECK(height == p.height && width == p.width, "SOF0 says %ux%u for %ux%u", width,
                       height, p.width, p.height);
            FUZZ_CHECK(s[position + 9] == (p.bitsPerPixel == 8 ? 1 : 3), "SOF0 component count");
        }
        position += 2 + length;
        ends[i] = position;
    }
    FUZZ_CHECK(position + 2 <= s.size(), "scan header runs past EOI");
    return {ends[0], ends[1], ends[2], ends[3], ends[4]};
}

// The statuses a writing pass with `capacity` bytes may return when the stream
// needs more. A block's entropy-coded bytes are committed whole, so a block that
// does not fit fails with 0x2080; the final bit flush stores at most two bytes
// (the padded byte and a stuffed zero) and fails with 0x2085, so the last two
// bytes before EOI may end either way.
bool IsExpectedOverflowStatus(uint16_t status, uint32_t capacity, const StreamLayout& layout,
                              size_t length) {
    if (capacity < 2)
        return status == 0x2005;
    if (capacity < layout.app0End)
        return status == 0x2095;
    if (capacity < layout.dhtEnd)
        return status == 0x2045;
    if (capacity < layout.dqtEnd)
        return status == 0x2055;
    if (capacity < layout.sof0End)
        return status == 0x2075;
    if (capacity < layout.scanHeaderEnd)
        return status == 0x2085;
    if (capacity + 4 < length)
        return status == 0x2080;
    if (capacity + 2 < length)
        return status == 0x2080 || status == 0x2085;
    return status == 0x2005;
}

uint32_t ChooseCapacity(uint8_t kind, uint32_t delta, uint32_t length, const StreamLayout& layout) {
    switch (kind % 8) {
        case 0:
            return length - 1 - delta % length;
        case 1:
            return length - 1;
        case 2:
            return length + delta % 64;
        case 3:
            return delta % (length + 1);
        case 4: {
            // Around a segment boundary, so that every stage's code is reached.
            const size_t boundaries[] = {2,
                                         layout.app0End,
                                         layout.dhtEnd,
                                         layout.dqtEnd,
                                         layout.sof0End,
                                         layout.scanHeaderEnd,
                                         length - 2};
            const size_t boundary = boundaries[delta % std::size(boundaries)];
            return static_cast<uint32_t>(boundary - 1 + (delta >> 8) % 3);
        }
        case 5:
            return length - 2 - delta % 3;
        case 6:
            return 0;
        default:
            return length;
    }
}

// Every field but dstSize must be as the caller left it.
void CheckOnlyDstSizeChanged(const JpegEncodeParams& before, const JpegEncodeParams& after) {
    JpegEncodeParams expected = before;
    expected.dstSize = after.dstSize;
    FUZZ_CHECK(std::memcmp(&expected, &after, sizeof after) == 0,
               "a field other than dstSize changed");
}

struct WriteResult {
    uint16_t status;
    uint32_t dstSize;
    std::vector<uint8_t> bytes;  // the whole buffer after the call
};

WriteResult Write(const JpegEncodeParams& request, uint32_t capacity, uint8_t fill) {
    GuardedBuffer out(capacity, GuardedBuffer::Flush::AgainstEnd);
    std::memset(out.data(), fill, capacity);
    JpegEncodeParams params = request;
    params.dstData = out.data();
    params.dstSize = capacity;
    const JpegEncodeParams before = params;
    const uint16_t status = EncodeStart(&params, QUARNEL_MODE_WRITE);
    CheckOnlyDstSizeChanged(before, params);
    return {status, params.dstSize, std::vector<uint8_t>(out.data(), out.data() + capacity)};
}

struct CountResult {
    uint16_t status;
    uint32_t dstSize;
};

CountResult Count(const JpegEncodeParams& request, uint32_t incomingDstSize) {
    JpegEncodeParams params = request;
    // A counting pass reads neither dstData nor the incoming dstSize.
    params.dstData = const_cast<void*>(InaccessiblePage());
    params.dstSize = incomingDstSize;
    const JpegEncodeParams before = params;
    const uint16_t status = EncodeStart(&params, QUARNEL_MODE_COUNT);
    CheckOnlyDstSizeChanged(before, params);
    return {status, params.dstSize};
}

void CheckDecodes(const std::vector<uint8_t>& stream, const JpegEncodeParams& p) {
    const bool grey = p.bitsPerPixel == 8;
    const DecodedImage image = DecodeJpeg(stream, grey);
    FUZZ_CHECK(image.ok, "libjpeg-turbo cannot decode the stream: %s", image.error.c_str());
    FUZZ_CHECK(
        image.width == static_cast<int>(p.width) && image.height == static_cast<int>(p.height),
        "decoded %dx%d, encoded %ux%u", image.width, image.height, p.width, p.height);
    static constexpr int kSubsampling[] = {TJSAMP_420, TJSAMP_422, TJSAMP_444};
    const int expected = grey ? TJSAMP_GRAY : kSubsampling[p.sampling];
    FUZZ_CHECK(image.subsampling == expected, "subsampling %d, expected %d", image.subsampling,
               expected);
}

// The complete stream for a valid request whose raster holds the image, and the
// checks on it. Returns the stream.
std::vector<uint8_t> EncodeComplete(const JpegEncodeParams& request, uint32_t garbageDstSize) {
    const CountResult counted = Count(request, garbageDstSize);
    FUZZ_CHECK(counted.status == 0 && counted.dstSize > 0,
               "counting pass failed with %04X, length %u", counted.status, counted.dstSize);
    const uint32_t length = counted.dstSize;
    const WriteResult written = Write(request, length, 0x00);
    FUZZ_CHECK(written.status == 0, "writing pass into the counted %u bytes failed with %04X",
               length, written.status);
    FUZZ_CHECK(written.dstSize == length, "wrote %u bytes, counted %u", written.dstSize, length);
    return written.bytes;
}

void CheckOtherCapacity(const JpegEncodeParams& request, const std::vector<uint8_t>& stream,
                        const StreamLayout& layout, uint32_t capacity, uint8_t fill) {
    const WriteResult written = Write(request, capacity, fill);
    const size_t length = stream.size();
    if (capacity >= length) {
        FUZZ_CHECK(written.status == 0 && written.dstSize == length,
                   "capacity %u >= %zu: status %04X, dstSize %u", capacity, length, written.status,
                   written.dstSize);
        FUZZ_CHECK(std::memcmp(written.bytes.data(), stream.data(), length) == 0,
                   "a roomier buffer got different bytes");
        for (size_t i = length; i < capacity; ++i) {
            FUZZ_CHECK(written.bytes[i] == fill, "byte %zu past the stream's end was written", i);
        }
        return;
    }
    FUZZ_CHECK(
        IsExpectedOverflowStatus(written.status, capacity, layout, length),
        "capacity %u of a %zu-byte stream (segments end at %zu %zu %zu %zu %zu): status %04X",
        capacity, length, layout.app0End, layout.dhtEnd, layout.dqtEnd, layout.sof0End,
        layout.scanHeaderEnd, written.status);
    FUZZ_CHECK(written.dstSize == 0, "failed pass left dstSize %u", written.dstSize);
    // What was stored is a prefix of the complete stream; the rest is untouched.
    size_t stored = 0;
    while (stored < capacity && written.bytes[stored] == stream[stored]) {
        ++stored;
    }
    for (size_t i = stored; i < capacity; ++i) {
        FUZZ_CHECK(written.bytes[i] == fill, "byte %zu is neither the stream's nor untouched", i);
    }
}

#if QUARNEL_FUZZ_CPU_LEVELS
// The run's CPU level, chosen by the input among those the machine has: 0 picks
// the fastest. Every check then runs against that level's stage functions.
CpuLevel ChooseCpuLevel(uint8_t choice) {
    const unsigned detected = static_cast<unsigned>(ActiveCpuLevel());
    return static_cast<CpuLevel>(detected - choice % (detected + 1));
}

// The portable stage functions define the output: every other level must give
// the same bytes.
void CheckPortablePathAgrees(const JpegEncodeParams& request, const std::vector<uint8_t>& stream,
                             uint32_t garbageDstSize) {
    const CpuLevel level = runLevel;
    if (level == CpuLevel::kPortable) {
        return;
    }
    runLevel = CpuLevel::kPortable;
    const std::vector<uint8_t> portable = EncodeComplete(request, garbageDstSize);
    runLevel = level;
    FUZZ_CHECK(portable == stream, "the portable path's %zu bytes differ from level %u's %zu",
               portable.size(), static_cast<unsigned>(level), stream.size());
}
#endif

void CheckShortRaster(const JpegEncodeParams& request, const Geometry& g, uint32_t garbageDstSize) {
    const uint16_t expected = ShortRasterStatus(request, g, request.srcSize);
    const CountResult counted = Count(request, garbageDstSize);
    FUZZ_CHECK(counted.status == expected && counted.dstSize == 0,
               "short raster (%u of %llu bytes): counting gave %04X and %u, expected %04X",
               request.srcSize, static_cast<unsigned long long>(g.neededBytes), counted.status,
               counted.dstSize, expected);
    if (request.width <= kShortRasterMaxWidth) {
        const WriteResult written = Write(request, kShortRasterCapacity, 0x5A);
        FUZZ_CHECK(written.status == expected && written.dstSize == 0,
                   "short raster: writing gave %04X and %u, expected %04X", written.status,
                   written.dstSize, expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    JpegEncodeParams request = {};
    request.width = TakeDimension(in);
    request.height = TakeDimension(in);
    request.bitsPerPixel = TakeBitsPerPixel(in);
    request.quality = TakeQuality(in);
    request.sampling = TakeSmallOrRaw(in, 3);
    request.pixelOrder = in.Byte();
    const uint8_t mode = TakeSmallOrRaw(in, 2);
    request.alignment = in.Uint32();
    request.reserved = in.Uint32();
    const std::string padding = in.Bytes(sizeof request.padding);
    std::memcpy(request.padding, padding.data(), padding.size());
    const uint32_t garbageDstSize = in.Uint32();
    const uint8_t capacityKind = in.Byte();
    const uint32_t capacityDelta = in.Uint16();
    const uint8_t fill = in.Byte();
    const uint8_t cpuLevelChoice = in.Byte();
#if QUARNEL_FUZZ_CPU_LEVELS
    runLevel = ChooseCpuLevel(cpuLevelChoice);
#else
    static_cast<void>(cpuLevelChoice);  // one stage-function set only
#endif

    if (const std::optional<uint16_t> rejection = ExpectedRejection(request, mode)) {
        // Both buffers are inaccessible: a rejected request must touch neither.
        JpegEncodeParams params = request;
        params.srcData = InaccessiblePage();
        params.srcSize = in.Uint32();
        params.dstData = const_cast<void*>(InaccessiblePage());
        params.dstSize = garbageDstSize;
        const JpegEncodeParams before = params;
        const uint16_t status = EncodeStart(&params, mode);
        FUZZ_CHECK(status == *rejection, "rejection %04X, expected %04X", status, *rejection);
        FUZZ_CHECK(std::memcmp(&before, &params, sizeof params) == 0,
                   "a rejected request changed the parameter block");
        // When only the mode was wrong, the request is valid for both passes: go on.
        if (ExpectedRejection(request, QUARNEL_MODE_COUNT)) {
            return 0;
        }
    }

    const Geometry geometry = GeometryOf(request);
    const bool small = uint64_t{request.width} * request.height <= kMaxEncodedPixels &&
                       geometry.neededBytes <= kMaxRasterBytes;
    uint32_t srcSize = ChooseSourceSize(in, geometry.neededBytes);
    if (!small) {
        const uint64_t shortSize =
            geometry.neededBytes - 1 < kMaxRasterBytes ? geometry.neededBytes - 1 : kMaxRasterBytes;
        srcSize = static_cast<uint32_t>(srcSize < shortSize ? srcSize : shortSize);
    }

    GuardedBuffer raster(srcSize, GuardedBuffer::Flush::AgainstEnd);
    const std::string_view pixels = in.Rest();
    for (size_t i = 0; i < srcSize; ++i) {
        raster.data()[i] =
            pixels.empty() ? static_cast<uint8_t>(i * 37)
                           : static_cast<uint8_t>(pixels[i % pixels.size()] + i / pixels.size());
    }
    request.srcData = raster.data();
    request.srcSize = srcSize;

    if (srcSize < geometry.neededBytes) {
        CheckShortRaster(request, geometry, garbageDstSize);
        return 0;
    }

    const std::vector<uint8_t> stream = EncodeComplete(request, garbageDstSize);
    const StreamLayout layout = CheckLayout(stream, request);
    // libjpeg-turbo refuses frames wider or higher than 65500 pixels.
    if (request.width <= 65500 && request.height <= 65500) {
        CheckDecodes(stream, request);
    }
    const uint32_t capacity =
        ChooseCapacity(capacityKind, capacityDelta, static_cast<uint32_t>(stream.size()), layout);
    CheckOtherCapacity(request, stream, layout, capacity, fill);
#if QUARNEL_FUZZ_CPU_LEVELS
    CheckPortablePathAgrees(request, stream, garbageDstSize);
#endif
    return 0;
}
