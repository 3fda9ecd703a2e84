#include "input/pnm_reader.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "input/byte_buffer.h"

namespace {

// How far past its image a PNM file is looked into for a second image header.
constexpr size_t kTrailingLook = 4096;

bool IsWhitespace(int byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' ||
           byte == '\f';
}

bool IsDigit(int byte) {
    return byte >= '0' && byte <= '9';
}

enum class NumberRead { kRead, kMissing, kTooLong };

// Walks the text of a Netpbm file: its header, and the samples of a plain file.
class PnmTextParser {
public:
    explicit PnmTextParser(InputStream& stream) : stream_(stream) {}

    // Reads one decimal number after skipping whitespace and comments. Leading zeros are read
    // like any digit but not counted: nine significant digits hold every valid value of a
    // header field or a sample and cannot overflow 64 bits.
    NumberRead ReadNumber(uint64_t& value) {
        SkipWhitespaceAndComments();
        if (!IsDigit(stream_.Peek())) {
            return NumberRead::kMissing;
        }
        constexpr int kMaxSignificantDigits = 9;
        value = 0;
        int significantDigits = 0;
        for (int byte = stream_.Peek(); IsDigit(byte); byte = stream_.Peek()) {
            value = value * 10 + static_cast<uint64_t>(byte - '0');
            if (value != 0 && ++significantDigits > kMaxSignificantDigits) {
                return NumberRead::kTooLong;
            }
            stream_.Skip();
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
        if (!IsWhitespace(stream_.Peek())) {
            error = "PNM header: the maximum sample value must be followed by one whitespace byte";
            return false;
        }
        stream_.Skip();
        return true;
    }

    void SkipWhitespaceAndComments() {
        for (int byte = stream_.Peek(); byte >= 0; byte = stream_.Peek()) {
            if (IsWhitespace(byte)) {
                stream_.Skip();
            } else if (byte == '#') {
                while (byte >= 0 && byte != '\n' && byte != '\r') {
                    stream_.Skip();
                    byte = stream_.Peek();
                }
            } else {
                return;
            }
        }
    }

private:
    InputStream& stream_;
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

// Converters of one row of binary samples into a delivered row; one is chosen per file.
using RowConverter = void (*)(const uint8_t* source, size_t sampleCount, uint8_t* target,
                              const SampleScale& scale);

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

    uint64_t SamplesPerRow() const { return width * (colour ? 3 : 1); }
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

bool ReadHeader(uint8_t kind, PnmTextParser& parser, PnmHeader& header, std::string& error) {
    if (kind != '2' && kind != '3' && kind != '5' && kind != '6') {
        error = std::string("PNM type P") + static_cast<char>(kind) +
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
    if (!CheckImageSize(header.width, header.height, error)) {
        error = "PNM " + error;
        return false;
    }
    return parser.SkipSeparatorBeforeSamples(error);
}

// What binary samples need after the header, and the refusal of an input that holds fewer.
uint64_t BinarySampleBytes(const PnmHeader& header) {
    return header.SamplesPerRow() * (header.maxValue < 256 ? 1 : 2) * header.height;
}

std::string BinaryTruncated(const PnmHeader& header, uint64_t available) {
    return "PNM sample data is truncated: " + std::to_string(header.width) + "x" +
           std::to_string(header.height) + " needs " + std::to_string(BinarySampleBytes(header)) +
           " bytes, the file holds " + std::to_string(available);
}

// Each plain sample takes at least two bytes of text (a digit and a separator), except the last.
uint64_t PlainSampleBytes(const PnmHeader& header) {
    return header.SamplesPerRow() * header.height * 2 - 1;
}

// The notice when the bytes after the first image, past a little whitespace or comment text,
// begin another image header; empty otherwise.
std::string NoticeOfAnotherImage(std::span<const uint8_t> look) {
    const size_t got = look.size();
    size_t at = 0;
    while (at < got && (IsWhitespace(look[at]) || look[at] == '#')) {
        if (look[at] == '#') {
            while (at < got && look[at] != '\n' && look[at] != '\r') {
                ++at;
            }
        } else {
            ++at;
        }
    }
    if (at + 1 < got && look[at] == 'P' && look[at + 1] >= '1' && look[at + 1] <= '7') {
        return "the file holds more than one image; only the first is encoded";
    }
    return {};
}

// Shared by both sample forms: the stream, the header and the rows delivered so far.
class PnmBands : public ImageBands {
public:
    PnmBands(std::unique_ptr<InputStream> stream, const PnmHeader& header)
        : stream_(std::move(stream)),
          header_(header),
          samplesPerRow_(static_cast<size_t>(header.SamplesPerRow())),
          rowsPerBand_(RowsPerBand(samplesPerRow_)),
          scale_(static_cast<uint32_t>(header.maxValue)) {}

    // A notice when, after the first image and a little whitespace or comment text, another
    // image header begins. One image is read per input: a source without a length (a pipe) is
    // not read past the image at all, since what follows may never end, and a file only for
    // kTrailingLook bytes.
    std::string TrailingNotice() override {
        if (!stream_->Source().Length()) {
            return {};
        }
        uint8_t look[kTrailingLook];
        const size_t got = stream_->Read(look);
        return NoticeOfAnotherImage(std::span<const uint8_t>(look, got));
    }

protected:
    // The rows of the next band: 0 once all are delivered.
    uint32_t NextBandRows() const {
        return std::min<uint32_t>(rowsPerBand_, static_cast<uint32_t>(header_.height) - rowsDone_);
    }
    // Allocates the band of delivered rows on first use.
    uint8_t* BandRows() {
        if (band_.empty()) {
            band_ = ByteBuffer(samplesPerRow_ * rowsPerBand_);
        }
        return band_.data();
    }
    bool ReadFailed(std::string& error) const {
        if (stream_->Failed()) {
            error = stream_->ReadError();
            return true;
        }
        return false;
    }

    std::unique_ptr<InputStream> stream_;
    PnmHeader header_;
    size_t samplesPerRow_;
    uint32_t rowsPerBand_;
    SampleScale scale_;
    ByteBuffer band_;
    uint32_t rowsDone_ = 0;
};

// Binary samples: read a band at a time; 8-bit samples of maximum 255 are the rows as read,
// others are checked and scaled from a second buffer of raw rows.
class PnmBinaryBands : public PnmBands {
public:
    PnmBinaryBands(std::unique_ptr<InputStream> stream, const PnmHeader& header)
        : PnmBands(std::move(stream), header),
          twoBytes_(header.maxValue >= 256),
          rawRowBytes_(samplesPerRow_ * (twoBytes_ ? 2 : 1)),
          samplesStart_(stream_->Position()) {
        if (twoBytes_) {
            convert_ = ScaleRow16;
        } else if (header.maxValue != 255) {
            convert_ = ScaleRow8;
        }
        // With a maximum of 255 in one byte no sample can be above it; neither with 65535 in two.
        checkMaximum_ = header.maxValue != (twoBytes_ ? 65535 : 255);
    }

    bool Next(RowBand& band, std::string& error) override {
        const uint32_t rows = NextBandRows();
        band = RowBand{nullptr, static_cast<ptrdiff_t>(samplesPerRow_), rows};
        if (rows == 0) {
            return true;
        }
        uint8_t* target = BandRows();
        uint8_t* raw = target;
        if (convert_ != nullptr) {
            if (raw_.empty()) {
                raw_ = ByteBuffer(rawRowBytes_ * rowsPerBand_);
            }
            raw = raw_.data();
        }
        const size_t wanted = rawRowBytes_ * rows;
        const size_t got = stream_->Read(std::span<uint8_t>(raw, wanted));
        if (ReadFailed(error)) {
            return false;
        }
        if (got < wanted) {
            error = BinaryTruncated(header_, stream_->Position() - samplesStart_);
            return false;
        }
        for (uint32_t row = 0; row < rows && convert_ != nullptr; ++row) {
            const uint8_t* source = raw + row * rawRowBytes_;
            if (checkMaximum_ && RowMaximum(source, samplesPerRow_, twoBytes_) > header_.maxValue) {
                error = FindSampleAboveMaximum(header_, source, samplesPerRow_, twoBytes_,
                                               rowsDone_ + row);
                return false;
            }
            convert_(source, samplesPerRow_, target + row * samplesPerRow_, scale_);
        }
        band.rows = target;
        rowsDone_ += rows;
        return true;
    }

private:
    bool twoBytes_;
    size_t rawRowBytes_;
    uint64_t samplesStart_;  // the stream position of the first sample byte
    RowConverter convert_ = nullptr;  // null: the rows are delivered as read
    bool checkMaximum_ = false;
    ByteBuffer raw_;  // rows as read, when they are converted
};

// Rows walked in a mapped file at a time: large windows keep the advice to the system rare.
constexpr size_t kMappedWindowBytes = size_t{4} << 20;

// Binary 8-bit samples of maximum 255 in a mapped file: the rows are the file's bytes, so they
// are delivered where they lie, a window of rows at a time that the source makes present (and
// the window before it given back): nothing is copied and memory stays flat.
class PnmMappedBands : public PnmBands {
public:
    PnmMappedBands(std::unique_ptr<InputStream> stream, const PnmHeader& header,
                   std::span<const uint8_t> mapping)
        : PnmBands(std::move(stream), header),
          mapping_(mapping),
          samplesStart_(static_cast<size_t>(stream_->Position())),
          windowRows_(RowsPerBand(samplesPerRow_, kMappedWindowBytes)) {}

    bool Next(RowBand& band, std::string&) override {
        const uint32_t rows =
            std::min<uint32_t>(windowRows_, static_cast<uint32_t>(header_.height) - rowsDone_);
        band = RowBand{nullptr, static_cast<ptrdiff_t>(samplesPerRow_), rows};
        if (rows == 0) {
            return true;
        }
        const size_t begin = samplesStart_ + size_t{rowsDone_} * samplesPerRow_;
        const size_t end = begin + size_t{rows} * samplesPerRow_;
        stream_->Source().UseWindow(begin, end);
        band.rows = mapping_.data() + begin;
        rowsDone_ += rows;
        return true;
    }

    bool RowsStayInPlace() const override { return true; }

    void GiveBackRows(uint32_t firstRow, uint32_t endRow) override {
        stream_->Source().GiveBack(samplesStart_ + size_t{firstRow} * samplesPerRow_,
                                   samplesStart_ + size_t{endRow} * samplesPerRow_);
    }

    // As for read samples, looking into the mapping past the image instead of reading it.
    std::string TrailingNotice() override {
        const size_t after = samplesStart_ + static_cast<size_t>(BinarySampleBytes(header_));
        const size_t got = std::min(kTrailingLook, mapping_.size() - std::min(after, mapping_.size()));
        if (got > 0) {
            stream_->Source().UseWindow(after, after + got);
        }
        return NoticeOfAnotherImage(mapping_.subspan(std::min(after, mapping_.size()), got));
    }

private:
    std::span<const uint8_t> mapping_;
    size_t samplesStart_;  // the mapping offset of the first sample byte
    uint32_t windowRows_;
};

// Plain samples: decimal numbers separated by whitespace.
class PnmPlainBands : public PnmBands {
public:
    using PnmBands::PnmBands;

    bool Next(RowBand& band, std::string& error) override {
        const uint32_t rows = NextBandRows();
        band = RowBand{nullptr, static_cast<ptrdiff_t>(samplesPerRow_), rows};
        if (rows == 0) {
            return true;
        }
        uint8_t* target = BandRows();
        PnmTextParser parser(*stream_);
        for (uint32_t row = 0; row < rows; ++row) {
            const uint32_t y = rowsDone_ + row;
            for (uint64_t index = 0; index < samplesPerRow_; ++index) {
                uint64_t value = 0;
                const NumberRead read = parser.ReadNumber(value);
                if (ReadFailed(error)) {
                    return false;
                }
                if (read == NumberRead::kMissing) {
                    error = "PNM plain sample data ends early or holds something other than a "
                            "number: sample " + std::to_string(index) + " of row " +
                            std::to_string(y) + " from the top";
                    return false;
                }
                if (read == NumberRead::kTooLong || value > header_.maxValue) {
                    error = SampleAboveMaximum(header_, y, index,
                                               read == NumberRead::kTooLong
                                                   ? "a number of more than 9 digits"
                                                   : std::to_string(value));
                    return false;
                }
                target[row * samplesPerRow_ + index] = scale_.lookup[value];
            }
        }
        band.rows = target;
        rowsDone_ += rows;
        return true;
    }
};

}  // namespace

std::unique_ptr<ImageBands> OpenPnm(std::unique_ptr<InputStream> stream, uint8_t kind,
                                    ImageDescription& image, std::string& error) {
    PnmTextParser parser(*stream);
    PnmHeader header;
    if (!ReadHeader(kind, parser, header, error)) {
        if (stream->Failed()) {
            error = stream->ReadError();
        }
        return nullptr;
    }
    // A file whose length is known and too short for the samples is refused before any
    // allocation; an input of unknown length says so where it ends.
    const std::optional<uint64_t> length = stream->Source().Length();
    if (length) {
        const uint64_t available = *length - std::min(*length, stream->Position());
        if (!header.plain && BinarySampleBytes(header) > available) {
            error = BinaryTruncated(header, available);
            return nullptr;
        }
        if (header.plain && PlainSampleBytes(header) > available) {
            error = "PNM plain sample data is truncated: " + std::to_string(header.width) + "x" +
                    std::to_string(header.height) + " needs at least " +
                    std::to_string(PlainSampleBytes(header)) + " bytes of text, the file holds " +
                    std::to_string(available);
            return nullptr;
        }
    }
    image = ImageDescription{};
    image.width = static_cast<uint32_t>(header.width);
    image.height = static_cast<uint32_t>(header.height);
    image.bitsPerPixel = header.colour ? 24 : 8;
    image.pixelOrder = 0;
    if (header.plain) {
        return std::make_unique<PnmPlainBands>(std::move(stream), header);
    }
    // A file's 8-bit samples of maximum 255 are rows as they lie; others are read.
    if (header.maxValue == 255) {
        const std::span<const uint8_t> mapping = stream->Source().Mapping();
        if (!mapping.empty() &&
            mapping.size() - std::min<uint64_t>(mapping.size(), stream->Position()) >=
                BinarySampleBytes(header)) {
            return std::make_unique<PnmMappedBands>(std::move(stream), header, mapping);
        }
    }
    return std::make_unique<PnmBinaryBands>(std::move(stream), header);
}
