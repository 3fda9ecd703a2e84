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

EncodeOutcome EncodeImage(const RasterImage& image, const EncodeSettings& settings,
                          bool countOnly) {
    EncodeOutcome outcome;
    JpegEncodeParams params = MakeEncodeParams(image, settings);

    const Clock::time_point countingStart = Clock::now();
    outcome.status = Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT);
    outcome.countingSeconds = SecondsSince(countingStart);
    if (outcome.status != QUARNEL_STATUS_OK) {
        outcome.error = "counting pass: " + DescribeStatus(outcome.status);
        return outcome;
    }
    outcome.length = params.dstSize;
    if (countOnly) {
        return outcome;
    }

    outcome.stream.resize(outcome.length);
    params.dstData = outcome.stream.data();
    params.dstSize = outcome.length;
    const Clock::time_point writingStart = Clock::now();
    outcome.status = Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE);
    outcome.writingSeconds = SecondsSince(writingStart);
    if (outcome.status != QUARNEL_STATUS_OK) {
        outcome.error = "writing pass: " + DescribeStatus(outcome.status);
        outcome.stream.clear();
        return outcome;
    }
    if (params.dstSize != outcome.length) {
        outcome.error = "the writing pass wrote " + std::to_string(params.dstSize) +
                        " bytes but the counting pass counted " +
                        std::to_string(outcome.length);
        outcome.stream.clear();
    }
    return outcome;
}
