/*
 * Builds BMP files byte by byte and computes colours and rows for tests to compare. BuildBmp first
 * sizes a zeroed buffer, then writes the file header, one of two info headers, the palette and the
 * pixels at computed offsets. The Put helpers write by index without a bounds check, so the buffer
 * has to reach its full size before the first of them runs.
 */
#include "test_images.h"

#include <algorithm>

namespace {

void PutLe16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

bool IsCoreHeader(const BmpLayout& layout) {
    return layout.infoSize == 12;
}

// Where the palette starts: after the header, and after the masks that follow a 40-byte one.
size_t BmpPaletteOffset(const BmpLayout& layout) {
    // With a 40-byte header and three masks the palette starts at 14 + 40 + 12 = 66. The masks of
    // a larger header already count in infoSize, so adding them again would shift the palette.
    const size_t masksAfterHeader = layout.infoSize == 40 ? layout.masks.size() * 4 : 0;
    return 14 + layout.infoSize + masksAfterHeader;
}

size_t BmpPaletteEntrySize(const BmpLayout& layout) {
    return IsCoreHeader(layout) ? 3 : 4;
}

void PutInfoHeader(std::vector<uint8_t>& file, const BmpLayout& layout) {
    PutLe32(file, 18, static_cast<uint32_t>(layout.width));
    // The cast keeps the two's complement bits, so a top-down height of -2 is stored as FE FF FF
    // FF.
    PutLe32(file, 22, static_cast<uint32_t>(layout.height));
    PutLe16(file, 26, layout.planes);
    PutLe16(file, 28, layout.bitCount);
    PutLe32(file, 30, layout.compression);
    PutLe32(file, 46, layout.coloursUsed);
    // The masks start at offset 54 for any header size: right behind a 40-byte header, or inside a
    // larger one, which must then have room for them.
    size_t position = 14 + 40;
    for (uint32_t mask : layout.masks) {
        PutLe32(file, position, mask);
        position += 4;
    }
}

void PutCoreHeader(std::vector<uint8_t>& file, const BmpLayout& layout) {
    PutLe16(file, 18, static_cast<uint16_t>(layout.width));
    PutLe16(file, 20, static_cast<uint16_t>(layout.height));
    PutLe16(file, 22, layout.planes);
    PutLe16(file, 24, layout.bitCount);
}

}  // namespace

uint32_t BmpPixelOffset(const BmpLayout& layout) {
    if (layout.pixelOffset) {
        return *layout.pixelOffset;
    }
    return static_cast<uint32_t>(BmpPaletteOffset(layout) +
                                 layout.palette.size() * BmpPaletteEntrySize(layout));
}

std::vector<uint8_t> BuildBmp(const BmpLayout& layout) {
    const size_t entrySize = BmpPaletteEntrySize(layout);
    const size_t headersEnd = BmpPaletteOffset(layout) + layout.palette.size() * entrySize;
    const uint32_t pixelOffset = BmpPixelOffset(layout);
    // A pixelOffset past the headers leaves a gap of zeros before the pixels. One that points
    // inside the headers changes only the stored field, because the pixels are still copied to the
    // end of the buffer, behind the palette.
    std::vector<uint8_t> file(std::max<size_t>(headersEnd, pixelOffset) + layout.pixels.size(), 0);
    file[0] = 'B';
    file[1] = 'M';
    PutLe32(file, 2, static_cast<uint32_t>(file.size()));
    PutLe32(file, 10, pixelOffset);
    PutLe32(file, 14, layout.infoSize);
    if (IsCoreHeader(layout)) {
        PutCoreHeader(file, layout);
    } else {
        PutInfoHeader(file, layout);
    }
    size_t position = BmpPaletteOffset(layout);
    for (const auto& entry : layout.palette) {
        // For a core header entrySize is 3, which drops the reserved fourth byte of the entry.
        std::copy_n(entry.begin(), entrySize, file.begin() + static_cast<ptrdiff_t>(position));
        position += entrySize;
    }
    std::copy(layout.pixels.begin(), layout.pixels.end(),
              file.begin() + static_cast<ptrdiff_t>(file.size() - layout.pixels.size()));
    return file;
}

std::vector<std::array<uint8_t, 4>> GreyPaletteOf(size_t count, uint8_t (*level)(size_t)) {
    std::vector<std::array<uint8_t, 4>> palette;
    for (size_t index = 0; index < count; ++index) {
        const uint8_t value = level(index);
        palette.push_back({value, value, value, 0});
    }
    return palette;
}

std::vector<std::array<uint8_t, 4>> ColourPaletteOf(size_t count) {
    std::vector<std::array<uint8_t, 4>> palette;
    for (size_t index = 0; index < count; ++index) {
        // Blue, green and red step by different amounts, so no two channels of an entry agree.
        palette.push_back({static_cast<uint8_t>(index * 3 + 1),
                           static_cast<uint8_t>(index * 5 + 90),
                           static_cast<uint8_t>(200 - index * 7), 0});
    }
    return palette;
}

std::vector<uint8_t> PatternRows(size_t rowBytes, size_t stride, size_t rowCount) {
    std::vector<uint8_t> rows(stride * rowCount, 0xEE);
    for (size_t row = 0; row < rowCount; ++row) {
        for (size_t i = 0; i < rowBytes; ++i) {
            // Needs rowBytes no larger than stride, or a row would run into the next and the last
            // one past the end.
            rows[row * stride + i] = static_cast<uint8_t>(row * 31 + i * 7 + 1);
        }
    }
    return rows;
}

Rgb TestPicture(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const auto ramp = [](uint32_t position, uint32_t size) {
        // Runs from 20 at the first position to 235 at the last. A size of 1 gives 0, which also
        // avoids dividing by zero.
        return static_cast<uint8_t>(size <= 1 ? 0 : 20 + position * 215 / (size - 1));
    };
    return {ramp(x, width), ramp(y, height), static_cast<uint8_t>(200 - ramp(x, width) / 2)};
}

Rgb RasterPixel(const RasterImage& image, uint32_t x, uint32_t y) {
    // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes.
    const size_t stride = (size_t{image.width} * image.bitsPerPixel + 31) / 32 * 4;
    const uint8_t* row = image.pixels.data() + (image.height - 1 - y) * stride;
    const bool blueFirst = image.pixelOrder == 1;
    switch (image.bitsPerPixel) {
        case 8:
            return {row[x], row[x], row[x]};
        case 16: {
            // Little-endian, with the top bit unused. A full field of 31 becomes 248, not 255, so
            // 0x7C00 reads as red 248 when blue comes first.
            const unsigned value = row[2 * x] | row[2 * x + 1] << 8;
            const auto low = static_cast<uint8_t>((value & 0x1F) << 3);
            const auto middle = static_cast<uint8_t>((value >> 5 & 0x1F) << 3);
            const auto high = static_cast<uint8_t>((value >> 10 & 0x1F) << 3);
            return blueFirst ? Rgb{high, middle, low} : Rgb{low, middle, high};
        }
        default: {
            const uint8_t* pixel = row + x * (image.bitsPerPixel / 8);
            return blueFirst ? Rgb{pixel[2], pixel[1], pixel[0]} : Rgb{pixel[0], pixel[1], pixel[2]};
        }
    }
}
