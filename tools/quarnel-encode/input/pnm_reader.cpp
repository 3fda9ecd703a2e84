#include "input/pnm_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

bool IsWhitespace(uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' ||
           byte == '\f';
}

bool IsDigit(uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

enum class NumberRead { kRead, kMissing, kTooLong };

// Walks the text of a Netpbm file: its header, and the samples of a plain file. `position` only
// moves forward and never passes the end of the file.
class PnmTextParser {
public:
    explicit PnmTextParser(std::span<const uint8_t> file) : file_(file) {}

    // Reads one decimal number after skipping whitespace and comments. Leading zeros are read
    // like any digit but not counted: nine significant digits hold every valid value of a
    // header field or a sample and cannot overflow 64 bits.
    NumberRead ReadNumber(uint64_t& value) {
        SkipWhitespaceAndComments();
        if (position_ == file_.size() || !IsDigit(file_[position_])) {
            return NumberRead::kMissing;
        }
        constexpr int kMaxSignificantDigits = 9;
        value = 0;
        int significantDigits = 0;
        while (position_ < file_.size() && IsDigit(file_[position_])) {
            value = value * 10 + (file_[position_] - '0');
            if (value != 0 && ++significantDigits > kMaxSignificantDigits) {
                return NumberRead::kTooLong;
            }
            ++position_;
        }
        return NumberRead::kRead;
    }

    // Reads one header field; on failure `error` names it.
    bool ReadHeaderField(const char* fieldName, uint64_t& value, std::string& error) {
        switch (ReadNumber(value)) {
            case NumberRead::kRead:
                return true;
            case NumberRead::kMissing:
                error = std::string("PNM header: ") + fieldName + " is missing or not a number";
                return false;
            case NumberRead::kTooLong:
                break;
        }
        error = std::string("PNM header: ") + fieldName + " is too large";
        return false;
    }

    // The maximum sample value is followed by exactly one whitespace byte, then the samples.
    bool SkipSeparatorBeforeSamples(std::string& error) {
        if (position_ == file_.size() || !IsWhitespace(file_[position_])) {
            error = "PNM header: the maximum sample value must be followed by one whitespace byte";
            return false;
        }
        ++position_;
        return true;
    }

    void SkipWhitespaceAndComments() {
        while (position_ < file_.size()) {
            if (IsWhitespace(file_[position_])) {
                ++position_;
            } else if (file_[position_] == '#') {
                while (position_ < file_.size() && file_[position_] != '\n' &&
                       file_[position_] != '\r') {
                    ++position_;
                }
            } else {
                return;
            }
        }
    }

    size_t Position() const { return position_; }
    void Advance(size_t count) { position_ += count; }

private:
    std::span<const uint8_t> file_;
    size_t position_ = 2;  // after the magic number
};

// Sample value -> 8-bit sample, for every value from 0 to the maximum. A sample above the
// maximum never reaches the lookup: the file is refused first.
struct SampleScale {
    std::vector<uint8_t> lookup;

    explicit SampleScale(uint32_t maxValue) : lookup(maxValue + 1) {
        for (uint32_t value = 0; value <= maxValue; ++value) {
            lookup[value] = static_cast<uint8_t>((value * 255 + maxValue / 2) / maxValue);
        }
    }
};

// Converters of one row of binary samples into its raster row; one is chosen per file.
using RowConverter = void (*)(const uint8_t* source, size_t sampleCount, uint8_t* target,
                              const SampleScale& scale);

void CopyRow8(const uint8_t* source, size_t sampleCount, uint8_t* target, const SampleScale&) {
    std::memcpy(target, source, sampleCount);
}

void ScaleRow8(const uint8_t* source, size_t sampleCount, uint8_t* target,
               const SampleScale& scale) {
    for (size_t index = 0; index < sampleCount; ++index) {
        target[index] = scale.lookup[source[index]];
    }
}

void ScaleRow16(const uint8_t* source, size_t sampleCount, uint8_t* target,
                const SampleScale& scale) {
    for (size_t index = 0; index < sampleCount; ++index) {
        target[index] = scale.lookup[size_t{source[2 * index]} << 8 | source[2 * index + 1]];
    }
}

// One binary sample, of one byte or two (most significant first).
uint32_t SampleAt(const uint8_t* source, size_t index, bool twoBytes) {
    return twoBytes ? uint32_t{source[2 * index]} << 8 | source[2 * index + 1] : source[index];
}

// The largest sample of a row. Written without branches so that the compiler vectorises it: the
// check costs a fraction of the conversion it guards.
uint32_t RowMaximum(const uint8_t* source, size_t sampleCount, bool twoBytes) {
    uint32_t maximum = 0;
    if (twoBytes) {
        for (size_t index = 0; index < sampleCount; ++index) {
            maximum = std::max(maximum, uint32_t{source[2 * index]} << 8 | source[2 * index + 1]);
        }
    } else {
        for (size_t index = 0; index < sampleCount; ++index) {
            maximum = std::max<uint32_t>(maximum, source[index]);
        }
    }
    return maximum;
}

struct PnmHeader {
    bool plain = false;   // P2/P3: samples as decimal text
    bool colour = false;  // P3/P6: three samples per pixel
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t maxValue = 0;
};

// The refusal of a sample above the maximum, naming its place: sample `index` of row `y` (from
// the top), `valueText` its value. Reading on would encode something the file does not say.
std::string SampleAboveMaximum(const PnmHeader& header, uint32_t y, uint64_t index,
                               const std::string& valueText) {
    static const char* const kChannels[] = {"red ", "green ", "blue "};
    const uint64_t column = header.colour ? index / 3 : index;
    return std::string("PNM ") + (header.colour ? kChannels[index % 3] : "") + "sample at column " +
           std::to_string(column) + ", row " + std::to_string(y) + " from the top is " + valueText +
           ", above the maximum sample value " + std::to_string(header.maxValue);
}

// The first sample of a binary row above the maximum, once RowMaximum has found there is one.
std::string FindSampleAboveMaximum(const PnmHeader& header, const uint8_t* source,
                                   size_t sampleCount, bool twoBytes, uint32_t y) {
    for (size_t index = 0; index < sampleCount; ++index) {
        const uint32_t value = SampleAt(source, index, twoBytes);
        if (value > header.maxValue) {
            return SampleAboveMaximum(header, y, index, std::to_string(value));
        }
    }
    return {};
}

bool ReadHeader(std::span<const uint8_t> file, PnmTextParser& parser, PnmHeader& header,
                std::string& error) {
    if (file.size() < 2 || file[0] != 'P' || file[1] < '1' || file[1] > '7') {
        error = "not a PNM file: it does not start with P1..P7";
        return false;
    }
    const char kind = static_cast<char>(file[1]);
    if (kind != '2' && kind != '3' && kind != '5' && kind != '6') {
        error = std::string("PNM type P") + kind +
                " is not supported: only PGM (P5, P2) and PPM (P6, P3) are";
        return false;
    }
    header.plain = kind == '2' || kind == '3';
    header.colour = kind == '3' || kind == '6';
    if (!parser.ReadHeaderField("width", header.width, error) ||
        !parser.ReadHeaderField("height", header.height, error) ||
        !parser.ReadHeaderField("maximum sample value", header.maxValue, error)) {
        return false;
    }
    if (header.maxValue < 1 || header.maxValue > 65535) {
        error = "PNM maximum sample value is " + std::to_string(header.maxValue) +
                "; it must be 1..65535";
        return false;
    }
    if (!CheckRasterGeometry(header.width, header.height, header.colour ? 24 : 8, error)) {
        error = "PNM " + error;
        return false;
    }
    return parser.SkipSeparatorBeforeSamples(error);
}

// Binary samples: one pass over the rows, each converted straight into its place.
bool ReadBinarySamples(std::span<const uint8_t> file, const PnmHeader& header,
                       PnmTextParser& parser, RasterImage& image, const ReleaseInput& release,
                       std::string& error) {
    const uint64_t bytesPerSample = header.maxValue < 256 ? 1 : 2;
    const uint64_t samplesPerRow = header.width * (header.colour ? 3 : 1);
    const uint64_t rowBytes = samplesPerRow * bytesPerSample;
    const uint64_t needed = rowBytes * header.height;
    const uint64_t available = file.size() - parser.Position();
    if (needed > available) {
        error = "PNM sample data is truncated: " + std::to_string(header.width) + "x" +
                std::to_string(header.height) + " needs " + std::to_string(needed) +
                " bytes, the file holds " + std::to_string(available);
        return false;
    }
    const bool twoBytes = bytesPerSample == 2;
    RowConverter convert = CopyRow8;
    if (twoBytes) {
        convert = ScaleRow16;
    } else if (header.maxValue != 255) {
        convert = ScaleRow8;
    }
    // With a maximum of 255 in one byte, no sample can be above it and the rows are copied.
    const bool checkMaximum = header.maxValue != (twoBytes ? 65535 : 255);
    const SampleScale scale(static_cast<uint32_t>(header.maxValue));
    AllocateRaster(image, static_cast<uint32_t>(header.width), static_cast<uint32_t>(header.height),
                   header.colour ? 24 : 8, 0);
    const uint8_t* samples = file.data() + parser.Position();
    ReleaseTracker tracker(release);
    for (uint32_t y = 0; y < image.height; ++y) {
        tracker.Consumed(parser.Position() + y * rowBytes);
        const uint8_t* source = samples + y * rowBytes;
        if (checkMaximum && RowMaximum(source, samplesPerRow, twoBytes) > header.maxValue) {
            error = FindSampleAboveMaximum(header, source, samplesPerRow, twoBytes, y);
            return false;
        }
        convert(source, samplesPerRow, MutableRowFromTop(image, y), scale);
    }
    parser.Advance(needed);
    return true;
}

// Plain samples: decimal numbers separated by whitespace.
bool ReadPlainSamples(const PnmHeader& header, PnmTextParser& parser, RasterImage& image,
                      std::string& error) {
    const uint64_t samplesPerRow = header.width * (header.colour ? 3 : 1);
    const SampleScale scale(static_cast<uint32_t>(header.maxValue));
    AllocateRaster(image, static_cast<uint32_t>(header.width), static_cast<uint32_t>(header.height),
                   header.colour ? 24 : 8, 0);
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = MutableRowFromTop(image, y);
        for (uint64_t index = 0; index < samplesPerRow; ++index) {
            uint64_t value = 0;
            const NumberRead read = parser.ReadNumber(value);
            if (read == NumberRead::kMissing) {
                error = "PNM plain sample data ends early or holds something other than a "
                        "number: sample " + std::to_string(index) + " of row " +
                        std::to_string(y) + " from the top";
                return false;
            }
            if (read == NumberRead::kTooLong || value > header.maxValue) {
                error = SampleAboveMaximum(header, y, index,
                                           read == NumberRead::kTooLong
                                               ? "a number of more than 9 digits"
                                               : std::to_string(value));
                return false;
            }
            row[index] = scale.lookup[value];
        }
    }
    return true;
}

// True if, after the first image and any whitespace, another image header begins.
bool AnotherImageFollows(std::span<const uint8_t> file, PnmTextParser& parser) {
    parser.SkipWhitespaceAndComments();
    const size_t position = parser.Position();
    return file.size() - position >= 2 && file[position] == 'P' && file[position + 1] >= '1' &&
           file[position + 1] <= '7';
}

}  // namespace

bool ReadPnm(std::span<const uint8_t> file, RasterImage& image, std::string& error,
             const ReleaseInput& release) {
    PnmTextParser parser(file);
    PnmHeader header;
    if (!ReadHeader(file, parser, header, error)) {
        return false;
    }
    if (header.plain) {
        // Each sample takes at least two bytes of text (a digit and a separator), except the
        // last; a file too short for that cannot hold the image and is refused before any
        // allocation.
        const uint64_t samples = header.width * header.height * (header.colour ? 3 : 1);
        const uint64_t available = file.size() - parser.Position();
        if (samples * 2 - 1 > available) {
            error = "PNM plain sample data is truncated: " + std::to_string(header.width) + "x" +
                    std::to_string(header.height) + " needs at least " +
                    std::to_string(samples * 2 - 1) + " bytes of text, the file holds " +
                    std::to_string(available);
            return false;
        }
        if (!ReadPlainSamples(header, parser, image, error)) {
            return false;
        }
    } else if (!ReadBinarySamples(file, header, parser, image, release, error)) {
        return false;
    }
    if (AnotherImageFollows(file, parser)) {
        image.notice = "the file holds more than one image; only the first is encoded";
    }
    return true;
}
