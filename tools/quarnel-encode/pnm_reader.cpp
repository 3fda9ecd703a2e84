/*
 * Decodes a binary or plain PGM or PPM file into a raster of 8-bit samples. One PnmTextParser
 * serves the whole read, and its position links the steps: the header leaves it on the first
 * sample byte, the sample readers move it past the image, and the search for a second image starts
 * there. Sizes are checked against the bytes present before the raster is allocated. Samples with
 * another maximum than 255 go through a lookup table built once per file.
 */
#include "pnm_reader.h"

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

// Walks the text of a Netpbm file: its header, and the samples of a plain file. `position` only
// moves forward and never passes the end of the file.
class PnmTextParser {
public:
    explicit PnmTextParser(std::span<const uint8_t> file) : file_(file) {}

    // Reads one decimal field after skipping whitespace and comments.
    bool ReadNumber(const char* fieldName, uint64_t& value, std::string& error) {
        // Runs before each field, so comments may also stand between the samples of a plain file.
        SkipWhitespaceAndComments();
        if (position_ == file_.size() || !IsDigit(file_[position_])) {
            error = std::string("PNM header: ") + fieldName + " is missing or not a number";
            return false;
        }
        // Nine digits hold every valid value and cannot overflow 64 bits.
        constexpr int kMaxDigits = 9;
        value = 0;
        int digits = 0;
        while (position_ < file_.size() && IsDigit(file_[position_])) {
            // Digits are counted, not the value, so leading zeros count too: "0000000255" is
            // refused at its tenth digit.
            if (++digits > kMaxDigits) {
                error = std::string("PNM header: ") + fieldName + " is too large";
                return false;
            }
            value = value * 10 + (file_[position_] - '0');
            ++position_;
        }
        // The byte that ended the number stays unread: "12x" gives 12, and the next call fails on
        // the "x".
        return true;
    }

    // The maximum sample value is followed by exactly one whitespace byte, then the samples.
    bool SkipSeparatorBeforeSamples(std::string& error) {
        if (position_ == file_.size() || !IsWhitespace(file_[position_])) {
            error = "PNM header: the maximum sample value must be followed by one whitespace byte";
            return false;
        }
        // Skips one byte and no more, because binary samples may look like whitespace: a first
        // sample of 10 is the same byte as a line feed.
        ++position_;
        return true;
    }

    void SkipWhitespaceAndComments() {
        while (position_ < file_.size()) {
            if (IsWhitespace(file_[position_])) {
                ++position_;
            } else if (file_[position_] == '#') {
                // Stops on the line end itself, which the whitespace branch then consumes.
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
    // Does not check the end of the file; the caller must know that `count` bytes are left.
    void Advance(size_t count) { position_ += count; }

private:
    std::span<const uint8_t> file_;
    // The end tests compare with ==, so a file shorter than two bytes would slip past them;
    // ReadHeader refuses such a file before its first read.
    size_t position_ = 2;  // after the magic number
};

// Sample value -> 8-bit sample, for every value a sample field can hold (values above the
// maximum are held at 255).
struct SampleScale {
    std::vector<uint8_t> lookup;

    // `maxValue` must not be 0, since it divides below; ReadHeader has made sure of that. The
    // table gets one entry more than `fieldLimit`, so that the limit itself is a valid index.
    explicit SampleScale(uint32_t maxValue, uint32_t fieldLimit) : lookup(fieldLimit + 1) {
        for (uint32_t value = 0; value <= fieldLimit; ++value) {
            const uint32_t held = value < maxValue ? value : maxValue;
            // Adding half the divisor rounds to nearest: with a maximum of 1023, sample 512 gives
            // (130560 + 511) / 1023 = 128, where plain division would give 127. The largest
            // product, 65535 * 255, fits in 32 bits.
            lookup[value] = static_cast<uint8_t>((held * 255 + maxValue / 2) / maxValue);
        }
    }
};

// Converters of one row of binary samples into its raster row; one is chosen per file.
using RowConverter = void (*)(const uint8_t* source, size_t sampleCount, uint8_t* target,
                              const SampleScale& scale);

// Serves a maximum of 255, where scaling would change nothing, so the table goes unused.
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
        // Two-byte samples have the high byte first: bytes 1 and 2 give index 258.
        target[index] = scale.lookup[size_t{source[2 * index]} << 8 | source[2 * index + 1]];
    }
}

struct PnmHeader {
    bool plain = false;   // P2/P3: samples as decimal text
    bool colour = false;  // P3/P6: three samples per pixel
    // Kept in 64 bits so that the size products are too. With at most nine digits per field, width
    // * height * 3 samples * 2 bytes stays below 6 * 10^18 and cannot wrap.
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t maxValue = 0;
};

bool ReadHeader(std::span<const uint8_t> file, PnmTextParser& parser, PnmHeader& header,
                std::string& error) {
    // Accepts P1 to P7 here so that a real Netpbm file of an unsupported kind gets the more
    // precise message below.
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
    // The fields must be read in this order, and the first failure stops the chain with its own
    // message in `error`.
    if (!parser.ReadNumber("width", header.width, error) ||
        !parser.ReadNumber("height", header.height, error) ||
        !parser.ReadNumber("maximum sample value", header.maxValue, error)) {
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
    // The maximum decides the sample width for the whole file: 255 still means one byte, 256
    // already two.
    const uint64_t bytesPerSample = header.maxValue < 256 ? 1 : 2;
    const uint64_t samplesPerRow = header.width * (header.colour ? 3 : 1);
    const uint64_t rowBytes = samplesPerRow * bytesPerSample;
    // A 3x2 colour image with maximum 1023 has 9 samples and 18 bytes per row, so it needs 36
    // bytes.
    const uint64_t needed = rowBytes * header.height;
    const uint64_t available = file.size() - parser.Position();
    // Checked before the raster is allocated, so a short file that claims a huge size costs no
    // memory, and the row loop cannot read past the end.
    if (needed > available) {
        error = "PNM sample data is truncated: " + std::to_string(header.width) + "x" +
                std::to_string(header.height) + " needs " + std::to_string(needed) +
                " bytes, the file holds " + std::to_string(available);
        return false;
    }
    RowConverter convert = CopyRow8;
    if (bytesPerSample == 2) {
        convert = ScaleRow16;
    } else if (header.maxValue != 255) {
        convert = ScaleRow8;
    }
    // The table must cover whatever index the converter can form: 256 entries for one byte, 65536
    // for two. CopyRow8 looks nothing up and gets a single entry.
    const SampleScale scale(static_cast<uint32_t>(header.maxValue),
                            convert == CopyRow8 ? 0 : (bytesPerSample == 2 ? 65535 : 255));
    AllocateRaster(image, static_cast<uint32_t>(header.width), static_cast<uint32_t>(header.height),
                   header.colour ? 24 : 8, 0);
    const uint8_t* samples = file.data() + parser.Position();
    ReleaseTracker tracker(release);
    for (uint32_t y = 0; y < image.height; ++y) {
        // Reports the offset where row y starts, before converting it, so only rows already
        // converted count as consumed.
        tracker.Consumed(parser.Position() + y * rowBytes);
        convert(samples + y * rowBytes, samplesPerRow, MutableRowFromTop(image, y), scale);
    }
    // Without this the search for a second image would start inside the samples and could take
    // them for a header.
    parser.Advance(needed);
    return true;
}

// Plain samples: decimal numbers separated by whitespace.
bool ReadPlainSamples(const PnmHeader& header, PnmTextParser& parser, RasterImage& image,
                      std::string& error) {
    const uint64_t samplesPerRow = header.width * (header.colour ? 3 : 1);
    const SampleScale scale(static_cast<uint32_t>(header.maxValue), 65535);
    AllocateRaster(image, static_cast<uint32_t>(header.width), static_cast<uint32_t>(header.height),
                   header.colour ? 24 : 8, 0);
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = MutableRowFromTop(image, y);
        for (uint64_t index = 0; index < samplesPerRow; ++index) {
            uint64_t value = 0;
            if (!parser.ReadNumber("sample", value, error)) {
                error = "PNM plain sample data ends early or holds something other than a "
                        "number: sample " + std::to_string(index) + " of row " +
                        std::to_string(y) + " from the top";
                return false;
            }
            // ReadNumber lets through values up to 999999999, far beyond the table, so larger ones
            // use its last entry.
            row[index] = scale.lookup[value < 65535 ? value : 65535];
        }
    }
    return true;
}

// True if, after the first image and any whitespace, another image header begins.
bool AnotherImageFollows(std::span<const uint8_t> file, PnmTextParser& parser) {
    parser.SkipWhitespaceAndComments();
    const size_t position = parser.Position();
    // The size test comes first and guards both reads. Other trailing bytes are ignored.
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
        // The last sample needs no separator, hence the minus one: a 4x2 colour image has 24
        // samples and needs at least 47 bytes.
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
        // A second image is no failure: the first is already decoded, and the caller gets a notice
        // with it.
        image.notice = "the file holds more than one image; only the first is encoded";
    }
    return true;
}
