#include "pnm_reader.h"

#include <cstring>

namespace {

bool IsWhitespace(uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' ||
           byte == '\f';
}

// Walks the text header of a Netpbm file. `position` only moves forward and never passes the
// end of the file.
class PnmHeaderParser {
public:
    explicit PnmHeaderParser(std::span<const uint8_t> file) : file_(file) {}

    // Reads one decimal header field after skipping whitespace and comments.
    bool ReadNumber(const char* fieldName, uint64_t& value, std::string& error) {
        SkipWhitespaceAndComments();
        if (position_ == file_.size() || file_[position_] < '0' || file_[position_] > '9') {
            error = std::string("PNM header: ") + fieldName + " is missing or not a number";
            return false;
        }
        // Nine digits hold every valid value and cannot overflow 64 bits.
        constexpr int kMaxDigits = 9;
        value = 0;
        int digits = 0;
        while (position_ < file_.size() && file_[position_] >= '0' && file_[position_] <= '9') {
            if (++digits > kMaxDigits) {
                error = std::string("PNM header: ") + fieldName + " is too large";
                return false;
            }
            value = value * 10 + (file_[position_] - '0');
            ++position_;
        }
        return true;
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

    size_t Position() const { return position_; }

private:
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

    std::span<const uint8_t> file_;
    size_t position_ = 2;  // after the magic number
};

}  // namespace

bool ReadPnm(std::span<const uint8_t> file, RasterImage& image, std::string& error) {
    if (file.size() < 2 || file[0] != 'P' || file[1] < '1' || file[1] > '7') {
        error = "not a PNM file: it does not start with P1..P7";
        return false;
    }
    const char kind = static_cast<char>(file[1]);
    if (kind != '5' && kind != '6') {
        error = std::string("PNM type P") + kind +
                " is not supported: only binary PGM (P5) and PPM (P6) are";
        return false;
    }
    const bool colour = kind == '6';
    PnmHeaderParser parser(file);
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t maxValue = 0;
    if (!parser.ReadNumber("width", width, error) || !parser.ReadNumber("height", height, error) ||
        !parser.ReadNumber("maximum sample value", maxValue, error)) {
        return false;
    }
    if (maxValue != 255) {
        error = "PNM maximum sample value is " + std::to_string(maxValue) +
                "; only 255 (8-bit samples) is supported";
        return false;
    }
    const uint16_t bitsPerPixel = colour ? 24 : 8;
    if (!CheckRasterGeometry(width, height, bitsPerPixel, error)) {
        error = "PNM " + error;
        return false;
    }
    if (!parser.SkipSeparatorBeforeSamples(error)) {
        return false;
    }
    const uint64_t rowBytes = width * (bitsPerPixel / 8);
    const uint64_t needed = rowBytes * height;
    const uint64_t available = file.size() - parser.Position();
    if (needed > available) {
        error = "PNM sample data is truncated: " + std::to_string(width) + "x" +
                std::to_string(height) + " needs " + std::to_string(needed) +
                " bytes, the file holds " + std::to_string(available);
        return false;
    }
    AllocateRaster(image, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                   bitsPerPixel, 0);
    const uint8_t* samples = file.data() + parser.Position();
    for (uint32_t y = 0; y < image.height; ++y) {
        std::memcpy(MutableRowFromTop(image, y), samples + y * rowBytes, rowBytes);
    }
    return true;
}
