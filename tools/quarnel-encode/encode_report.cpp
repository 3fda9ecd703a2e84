/*
 * Builds the --verbose line from figures the finished encode left behind; it prints nothing, and
 * the name goes in raw because the caller escapes the whole line.
 */
#include "encode_report.h"

#include <cinttypes>
#include <cstdio>

#include "quarnel.h"

namespace {

const char* SamplingName(uint8_t sampling) {
    switch (sampling) {
        case QUARNEL_SAMPLING_H2V1:
            return "4:2:2";
        case QUARNEL_SAMPLING_H1V1:
            return "4:4:4";
        default:
            return "4:2:0";
    }
}

// For example, 1000x500 in 0.02 s gives "20.0 ms (25.0 MP/s)"; a time of zero reports 0.0 MP/s
// instead of dividing by it.
std::string DescribePass(const char* pass, const ImageDescription& image, double seconds) {
    // Converted before multiplying: 70000x70000 pixels would overflow 32 bits.
    const double megapixels = double(image.width) * double(image.height) / 1e6;
    const double milliseconds = seconds * 1e3;
    // A pass over a small image takes microseconds: keep three decimals below 1 ms so the
    // time shown is not 0.
    const int decimals = milliseconds < 1.0 ? 3 : 1;
    char text[96];
    std::snprintf(text, sizeof text, "%s %.*f ms (%.1f MP/s)", pass, decimals, milliseconds,
                  seconds > 0 ? megapixels / seconds : 0.0);
    return text;
}

}  // namespace

std::string DescribeEncode(const std::string& name, const ImageDescription& image,
                           const EncodeSettings& settings, const EncodeOutcome& outcome) {
    // An 8-bit image is reported as grey whatever sampling was set.
    const char* sampling = image.bitsPerPixel == 8 ? "grey" : SamplingName(settings.sampling);
    // Holds only bounded numbers and short words; the name, of any length, is joined outside it so
    // snprintf cannot cut it.
    char summary[128];
    std::snprintf(summary, sizeof summary,
                  "%" PRIu32 "x%" PRIu32 " %u-bit %s q%u, %" PRIu64 " bytes", image.width,
                  image.height, unsigned{image.bitsPerPixel}, sampling, unsigned{settings.quality},
                  outcome.length);
    return name + ": " + summary + "; " +
           DescribePass(outcome.counted ? "counting pass" : "writing pass", image, outcome.seconds);
}
