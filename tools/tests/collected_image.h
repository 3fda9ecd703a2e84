// The readers' bands gathered into one whole raster, for tests that look at the pixels a reader
// delivers: rows stored bottom-up, each padded to a multiple of 4 bytes, as Jpeg_EncodeStart
// takes them, so that a band encode can be compared with that call's stream. The gathering
// also checks the band contract (every row once, in order, then none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "input/image_bands.h"
#include "input/image_source.h"

struct RasterImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerPixel = 0;
    uint8_t pixelOrder = 0;
    uint16_t densityX = 0;
    uint16_t densityY = 0;
    std::string notice;           // the reader's trailing notice
    std::vector<uint8_t> pixels;  // the bottom-up raster
    // True if every band pointed into the input's own bytes (nothing was copied).
    bool bandsInInput = false;
    // Empty unless the reader broke the band contract, which it then describes.
    std::string contractBreach;

    uint64_t RowStride() const { return (uint64_t{width} * bitsPerPixel + 31) / 32 * 4; }
};

// How the test hands a file to the readers.
enum class InputKind {
    kFile,  // a MemorySource: its length known and its bytes mappable, like a regular file
    kPipe,  // a PipeSource: neither, and read in small uneven pieces
};

// The bytes of `file` as a pipe gives them: no length, no mapping, and each read returning at
// most a few bytes more than the last, so that every boundary of a reader's buffers is crossed.
class PipeSource : public ImageSource {
public:
    explicit PipeSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Read(std::span<uint8_t> into, size_t& got, std::string& error) override;
    std::optional<uint64_t> Length() const override { return std::nullopt; }
    std::span<const uint8_t> Mapping() override { return {}; }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    size_t piece_ = 1;
};

// Gathers every band of `bands` into `image`, described by `description`; `input` is the
// input's bytes, to tell whether the bands point into them. False with the reader's error.
bool CollectBands(const ImageDescription& description, ImageBands& bands,
                  std::span<const uint8_t> input, RasterImage& image, std::string& error);

// Opens `file` with OpenImage and gathers its bands; false with the reader's error.
bool ReadImage(std::span<const uint8_t> file, RasterImage& image, std::string& error,
               InputKind kind = InputKind::kFile);

// The built-in test chart of the given size, gathered.
RasterImage CollectTestChart(uint32_t width, uint32_t height);
