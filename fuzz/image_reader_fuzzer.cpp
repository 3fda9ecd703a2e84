// Fuzz target: quarnel-encode's BMP and PNM readers on arbitrary files.
//
// The whole input is the file. It is copied twice, flush against an inaccessible page at its
// end and at its start, so that one byte read past either end faults. For every input the
// target checks the readers' contract:
// - a refusal comes with a message;
// - an accepted image has both sides 1..65535, 8, 16, 24 or 32 bits per pixel, and a raster
//   that holds its geometry (every row's pixels, the last row's padding aside) and lies wholly
//   inside the file or inside the image's own storage; every raster byte is read here, so a
//   raster that reaches outside either faults;
// - the image's resolution is either stated in both directions or in neither;
// - a small accepted image is counted by Jpeg_EncodeStart without failure, as the tool's
//   encode would be.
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

bool LiesWithin(std::span<const uint8_t> inner, const uint8_t* begin, size_t size) {
    return inner.data() >= begin && inner.data() + inner.size() <= begin + size;
}

void CheckImage(std::span<const uint8_t> file, const RasterImage& image) {
    FUZZ_CHECK(image.width >= 1 && image.width <= 65535 && image.height >= 1 &&
                   image.height <= 65535,
               "size %ux%u", image.width, image.height);
    FUZZ_CHECK(image.bitsPerPixel == 8 || image.bitsPerPixel == 16 || image.bitsPerPixel == 24 ||
                   image.bitsPerPixel == 32,
               "bits per pixel %u", unsigned{image.bitsPerPixel});
    const uint64_t needed = (uint64_t{image.height} - 1) * image.RowStride() +
                            uint64_t{image.width} * (image.bitsPerPixel / 8);
    FUZZ_CHECK(image.pixels.size() >= needed, "raster of %zu bytes for %llu needed",
               image.pixels.size(), static_cast<unsigned long long>(needed));
    FUZZ_CHECK(LiesWithin(image.pixels, file.data(), file.size()) ||
                   LiesWithin(image.pixels, image.storage.data(), image.storage.size()),
               "the raster lies outside the file and the image's storage");
    FUZZ_CHECK((image.densityX == 0) == (image.densityY == 0), "resolution %ux%u",
               unsigned{image.densityX}, unsigned{image.densityY});
    uint8_t sum = 0;
    for (uint8_t byte : image.pixels) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    // The sum is kept from being optimised away.
    volatile uint8_t sink = sum;
    (void)sink;

    if (uint64_t{image.width} * image.height <= 4096) {
        JpegEncodeParams params = MakeEncodeParams(image, EncodeSettings{});
        const uint16_t status = Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT);
        FUZZ_CHECK(status == QUARNEL_STATUS_OK, "counting an accepted image gave 0x%04X",
                   unsigned{status});
    }
}

void ReadOnce(const uint8_t* data, size_t size, GuardedBuffer::Flush flush) {
    GuardedBuffer file(size, flush);
    if (size > 0) {
        std::memcpy(file.data(), data, size);
    }
    const std::span<const uint8_t> bytes(file.data(), size);
    RasterImage image;
    std::string error;
    if (ReadImage(bytes, image, error)) {
        CheckImage(bytes, image);
    } else {
        FUZZ_CHECK(!error.empty(), "a refusal without a message");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadOnce(data, size, GuardedBuffer::Flush::AgainstEnd);
    ReadOnce(data, size, GuardedBuffer::Flush::AgainstStart);
    return 0;
}
