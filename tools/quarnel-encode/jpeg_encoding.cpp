#include "jpeg_encoding.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "status_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Room for SOI, APP0, DHT, DQT, SOF0, SOS and EOI (about 620 bytes) with a wide margin.
constexpr uint64_t kHeaderRoom = 4096;

// One writing pass into `capacity` bytes; on success `outcome.stream` holds the stream.
uint16_t RunWritingPass(JpegEncodeParams params, uint32_t capacity, EncodeOutcome& outcome) {
    outcome.stream = ByteBuffer(capacity);
    params.dstData = outcome.stream.data();
    params.dstSize = capacity;
    const Clock::time_point start = Clock::now();
    const uint16_t status = Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE);
    outcome.writingSeconds += SecondsSince(start);
    if (status != QUARNEL_STATUS_OK) {
        outcome.stream.Clear();
        return status;
    }
    outcome.stream.Shrink(params.dstSize);
    outcome.length = params.dstSize;
    outcome.written = true;
    return status;
}

}  // namespace

JpegEncodeParams MakeEncodeParams(const RasterImage& image, const EncodeSettings& settings) {
    JpegEncodeParams params{};
    params.srcData = image.pixels.data();
    // The readers keep rasters below 4 GiB; a larger span could only be cut short here, which
    // the library would then report as a raster that ends too soon.
    params.srcSize = static_cast<uint32_t>(
        std::min<size_t>(image.pixels.size(), std::numeric_limits<uint32_t>::max()));
    params.width = image.width;
    params.height = image.height;
    params.bitsPerPixel = image.bitsPerPixel;
    params.quality = settings.quality;
    params.sampling = settings.sampling;
    params.pixelOrder = image.pixelOrder;
    return params;
}

uint32_t UsualStreamCapacity(const RasterImage& image, const EncodeSettings& settings) {
    const uint64_t pixels = uint64_t{image.width} * image.height;
    // Samples per pixel: 1 for grey; luma plus two chroma components of 1/4, 1/2 or 1.
    uint64_t samplesTimesFour = 4;
    if (image.bitsPerPixel != 8) {
        samplesTimesFour = settings.sampling == QUARNEL_SAMPLING_H2V2   ? 6
                           : settings.sampling == QUARNEL_SAMPLING_H2V1 ? 8
                                                                         : 12;
    }
    const uint64_t capacity = pixels * samplesTimesFour / 4 + kHeaderRoom;
    return static_cast<uint32_t>(std::min<uint64_t>(capacity, std::numeric_limits<uint32_t>::max()));
}

EncodeOutcome EncodeImage(const RasterImage& image, const EncodeSettings& settings,
                          bool countOnly) {
    EncodeOutcome outcome;
    const JpegEncodeParams params = MakeEncodeParams(image, settings);
    if (!countOnly) {
        // Any failure of this pass, a stream longer than its buffer or a fault of the request,
        // sends the encode to the counting pass, which tells the two apart.
        if (RunWritingPass(params, UsualStreamCapacity(image, settings), outcome) ==
            QUARNEL_STATUS_OK) {
            return outcome;
        }
    }

    JpegEncodeParams counting = params;
    const Clock::time_point countingStart = Clock::now();
    outcome.status = Jpeg_EncodeStart(&counting, QUARNEL_MODE_COUNT);
    outcome.countingSeconds = SecondsSince(countingStart);
    outcome.counted = true;
    if (outcome.status != QUARNEL_STATUS_OK) {
        outcome.error = "counting pass: " + DescribeStatus(outcome.status);
        return outcome;
    }
    outcome.length = counting.dstSize;
    if (countOnly) {
        return outcome;
    }

    const uint32_t counted = outcome.length;
    outcome.status = RunWritingPass(params, counted, outcome);
    if (outcome.status != QUARNEL_STATUS_OK) {
        outcome.error = "writing pass: " + DescribeStatus(outcome.status);
        outcome.length = counted;
        return outcome;
    }
    if (outcome.length != counted) {
        outcome.error = "the writing pass wrote " + std::to_string(outcome.length) +
                        " bytes but the counting pass counted " + std::to_string(counted);
        outcome.stream.Clear();
        outcome.written = false;
    }
    return outcome;
}
