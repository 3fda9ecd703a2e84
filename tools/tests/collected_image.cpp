/*
 * Drives a reader from in-memory bytes and copies the rows it delivers into one raster that tests
 * can compare. An input source feeds OpenImage, whose description sizes the raster, and the bands
 * are then pulled until one holds no rows. Reader errors come back as false, whereas a broken band
 * contract is recorded in the image and still returns true.
 */
#include "collected_image.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "input/image_reader.h"
#include "test_chart.h"

bool PipeSource::Read(std::span<uint8_t> into, size_t& got, std::string&) {
    // A pipe may return fewer bytes than asked for; ImageSource::Read may not, so the pieces
    // are gathered here until the request is met, each of its own size.
    got = 0;
    while (got < into.size() && position_ < bytes_.size()) {
        const size_t part = std::min({into.size() - got, bytes_.size() - position_, piece_});
        std::memcpy(into.data() + got, bytes_.data() + position_, part);
        got += part;
        position_ += part;
        // The size carries over between calls and is never zero, so the loop always advances: 1,
        // 8, 15 and so on to 4096, then 4096 % 4093 + 7 = 10.
        piece_ = piece_ % 4093 + 7;
    }
    // Running out of bytes is not an error: the caller sees it as `got` smaller than the request.
    return true;
}

bool CollectBands(const ImageDescription& description, ImageBands& bands,
                  std::span<const uint8_t> input, RasterImage& image, std::string& error) {
    image.width = description.width;
    image.height = description.height;
    image.bitsPerPixel = description.bitsPerPixel;
    image.pixelOrder = description.pixelOrder;
    image.densityX = description.densityX;
    image.densityY = description.densityY;
    const size_t stride = static_cast<size_t>(image.RowStride());
    // Excludes the padding: 3 pixels of 24 bits give 9 bytes in a 12-byte stride.
    const size_t rowBytes = size_t{image.width} * (image.bitsPerPixel / 8);
    image.bandsInInput = true;
    const auto inInput = [&](const uint8_t* row) {
        return row >= input.data() && row + rowBytes <= input.data() + input.size();
    };
    uint32_t done = 0;
    while (true) {
        RowBand band;
        if (!bands.Next(band, error)) {
            return false;
        }
        if (band.rowCount == 0) {
            break;
        }
        // Allocated once the first band came: a header that claims a huge image and then fails
        // costs nothing.
        if (image.pixels.empty()) {
            image.pixels.assign(stride * image.height, 0);
        }
        // Checked before copying, so `done` never passes the height and the subtraction cannot
        // wrap.
        if (band.rows == nullptr || band.rowCount > image.height - done) {
            image.contractBreach = "a band of " + std::to_string(band.rowCount) + " rows after " +
                                   std::to_string(done) + " of " + std::to_string(image.height);
            return true;
        }
        for (uint32_t row = 0; row < band.rowCount; ++row) {
            // The signed cast lets a negative stride step backwards through memory.
            const uint8_t* source = band.rows + ptrdiff_t(row) * band.stride;
            image.bandsInInput = image.bandsInInput && inInput(source);
            // Bands arrive top row first: with height 3, the first row lands at 2 * stride.
            std::memcpy(image.pixels.data() + size_t(image.height - 1 - done) * stride, source,
                        rowBytes);
            ++done;
        }
    }
    if (done != image.height) {
        image.contractBreach = "the bands held " + std::to_string(done) + " of " +
                               std::to_string(image.height) + " rows";
    }
    image.notice = bands.TrailingNotice();
    return true;
}

bool ReadImage(std::span<const uint8_t> file, RasterImage& image, std::string& error,
               InputKind kind) {
    MemorySource memory(file);
    PipeSource pipe(file);
    ImageSource& source = kind == InputKind::kFile ? static_cast<ImageSource&>(memory) : pipe;
    ImageDescription description;
    const std::unique_ptr<ImageBands> bands = OpenImage(source, description, error);
    return bands != nullptr && CollectBands(description, *bands, file, image, error);
}

RasterImage CollectTestChart(uint32_t width, uint32_t height) {
    ImageDescription description;
    const std::unique_ptr<ImageBands> bands = OpenTestChart(width, height, description);
    RasterImage image;
    std::string error;
    // With an empty input span no row counts as in place, so `bandsInInput` ends false once a row
    // is gathered.
    CollectBands(description, *bands, {}, image, error);
    return image;
}
