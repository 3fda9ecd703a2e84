// Fuzz target: quarnel-encode's BMP and PNM readers on arbitrary files.
//
// The whole input is the file. It is copied twice, flush against an inaccessible page at its
// end and at its start, so that one byte read past either end faults; it is read once as a
// file (its length known, its bytes mappable: a bottom-up BMP is read in place) and once as a
// pipe (neither). For every input the target checks the readers' contract:
// - a refusal comes with a message;
// - an accepted image has both sides 1..65535 and 8, 24 or 32 bits per pixel, and its resolution
//   is either stated in both directions or in neither;
// - its bands hold every row once, top row first, and end; every byte of every row is read here,
//   so a band that reaches outside the file or the reader's buffers faults;
// - a small accepted image is counted by the band encoder without failure, as the tool's encode
//   would be, unless the reader refuses a row on the way (then with a message).
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "guarded_buffer.h"
#include "input/image_reader.h"
#include "jpeg_encoding.h"
#include "quarnel.h"

namespace {

// The bytes of a file as a pipe gives them: no length, no mapping.
class PipeSource : public ImageSource {
public:
    explicit PipeSource(std::span<const uint8_t> bytes) : memory_(bytes) {}
    bool Read(std::span<uint8_t> into, size_t& got, std::string& error) override {
        return memory_.Read(into, got, error);
    }
    std::optional<uint64_t> Length() const override { return std::nullopt; }
    std::span<const uint8_t> Mapping() override { return {}; }

private:
    MemorySource memory_;
};

// Passes the reader's bands on after reading every byte of every row and checking the count.
class CheckedBands : public ImageBands {
public:
    CheckedBands(ImageBands& bands, const ImageDescription& image)
        : bands_(bands), image_(image) {}

    bool Next(RowBand& band, std::string& error) override {
        if (!bands_.Next(band, error)) {
            FUZZ_CHECK(!error.empty(), "a failed band without a message");
            return false;
        }
        FUZZ_CHECK(band.rowCount <= image_.height - rows_, "a band of %u rows after %u of %u",
                   band.rowCount, rows_, image_.height);
        FUZZ_CHECK(band.rowCount == 0 || band.rows != nullptr, "a band without rows");
        const size_t rowBytes = size_t{image_.width} * (image_.bitsPerPixel / 8);
        uint8_t sum = 0;
        for (uint32_t row = 0; row < band.rowCount; ++row) {
            const uint8_t* bytes = band.rows + ptrdiff_t(row) * band.stride;
            for (size_t index = 0; index < rowBytes; ++index) {
                sum = static_cast<uint8_t>(sum + bytes[index]);
            }
        }
        // The sum is kept from being optimised away.
        volatile uint8_t sink = sum;
        (void)sink;
        rows_ += band.rowCount;
        return true;
    }

    uint32_t Rows() const { return rows_; }

private:
    ImageBands& bands_;
    const ImageDescription& image_;
    uint32_t rows_ = 0;
};

void CheckImage(const ImageDescription& image, ImageBands& bands) {
    FUZZ_CHECK(image.width >= 1 && image.width <= 65535 && image.height >= 1 &&
                   image.height <= 65535,
               "size %ux%u", image.width, image.height);
    FUZZ_CHECK(image.bitsPerPixel == 8 || image.bitsPerPixel == 24 || image.bitsPerPixel == 32,
               "bits per pixel %u", unsigned{image.bitsPerPixel});
    FUZZ_CHECK((image.densityX == 0) == (image.densityY == 0), "resolution %ux%u",
               unsigned{image.densityX}, unsigned{image.densityY});
    CheckedBands checked(bands, image);
    std::string error;
    if (uint64_t{image.width} * image.height <= 4096) {
        // One encoder for every input: its state is about 4 MiB.
        static BandEncoder encoder(kSmallestOutputBuffer);
        const EncodeOutcome outcome = encoder.Encode(image, checked, EncodeSettings{}, true, {});
        FUZZ_CHECK(outcome.error.empty() || outcome.status == QUARNEL_STATUS_OK,
                   "counting an accepted image gave 0x%04X: %s", unsigned{outcome.status},
                   outcome.error.c_str());
        FUZZ_CHECK(!outcome.error.empty() || checked.Rows() == image.height,
                   "the encode ended after %u of %u rows", checked.Rows(), image.height);
        return;
    }
    RowBand band;
    do {
        if (!checked.Next(band, error)) {
            return;
        }
    } while (band.rowCount > 0);
    FUZZ_CHECK(checked.Rows() == image.height, "the bands held %u of %u rows", checked.Rows(),
               image.height);
}

void ReadOnce(const uint8_t* data, size_t size, GuardedBuffer::Flush flush, bool asPipe) {
    GuardedBuffer file(size, flush);
    if (size > 0) {
        std::memcpy(file.data(), data, size);
    }
    const std::span<const uint8_t> bytes(file.data(), size);
    MemorySource memory(bytes);
    PipeSource pipe(bytes);
    ImageSource& source = asPipe ? static_cast<ImageSource&>(pipe) : memory;
    ImageDescription image;
    std::string error;
    const std::unique_ptr<ImageBands> bands = OpenImage(source, image, error);
    if (bands) {
        CheckImage(image, *bands);
    } else {
        FUZZ_CHECK(!error.empty(), "a refusal without a message");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadOnce(data, size, GuardedBuffer::Flush::AgainstEnd, false);
    ReadOnce(data, size, GuardedBuffer::Flush::AgainstStart, false);
    ReadOnce(data, size, GuardedBuffer::Flush::AgainstEnd, true);
    return 0;
}
