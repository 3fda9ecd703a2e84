#include "input/bmp_reader.h"

#include <algorithm>

#include "input/bmp_header.h"
#include "input/bmp_palette.h"
#include "input/bmp_rows.h"

namespace {

// The raster the stored pixels become: palette indices 8-bit grey levels when every entry is
// grey, and 24-bit colours otherwise; 16-bit pixels expanded to 24 bits; 24 and 32 bits as
// stored.
uint16_t RasterBitsOf(const BmpHeader& header, const BmpPalette& palette) {
    if (header.bitCount <= 8) {
        return palette.grey ? 8 : 24;
    }
    return header.bitCount == 16 ? 24 : header.bitCount;
}

// Finds the pixel array after the headers and palette, and checks that the file holds every
// row (the last one without its padding, which many writers leave out).
bool LocatePixels(std::span<const uint8_t> file, const BmpHeader& header, BmpStoredRows& rows,
                  std::string& error) {
    const size_t headersEnd = header.HeadersEnd();
    if (header.pixelOffset < headersEnd) {
        error = "BMP pixel data offset " + std::to_string(header.pixelOffset) +
                " lies inside the headers, which end at " + std::to_string(headersEnd);
        return false;
    }
    if (header.pixelOffset > file.size()) {
        error = "BMP pixel data offset " + std::to_string(header.pixelOffset) +
                " lies beyond the end of the " + std::to_string(file.size()) + "-byte file";
        return false;
    }
    const uint64_t width = header.width;
    const uint64_t height = header.height;
    const uint64_t stride = RasterImage::RasterRowStride(width, header.bitCount);
    // A row of 1- or 4-bit pixels may end inside its last byte.
    const uint64_t lastRowBytes = (width * header.bitCount + 7) / 8;
    const uint64_t needed = (height - 1) * stride + lastRowBytes;
    const uint64_t available = file.size() - header.pixelOffset;
    if (needed > available) {
        error = "BMP pixel data is truncated: " + std::to_string(width) + "x" +
                std::to_string(height) + " at " + std::to_string(header.bitCount) + " bits needs " +
                std::to_string(needed) + " bytes from offset " +
                std::to_string(header.pixelOffset) + ", the file holds " +
                std::to_string(available);
        return false;
    }
    // Bytes past the full raster (trailing data) are not part of the image.
    rows.bytes =
        file.subspan(header.pixelOffset, static_cast<size_t>(std::min(available, stride * height)));
    rows.fileOffset = header.pixelOffset;
    rows.stride = stride;
    rows.topDown = header.topDown;
    return true;
}

// A resolution in pixels per metre as dots per inch (1 inch = 0.0254 m), rounded to the nearest
// whole number; 0 (no resolution stated) stays 0, and values beyond JFIF's 16-bit field are
// held at 65535. A negative field is treated as unstated.
uint16_t DotsPerInch(uint32_t pixelsPerMetre) {
    const int32_t signedValue = static_cast<int32_t>(pixelsPerMetre);
    if (signedValue <= 0) {
        return 0;
    }
    // dpi = ppm * 254 / 10000, rounded half up in integers.
    const uint64_t dotsPerInch = (uint64_t(signedValue) * 254 + 5000) / 10000;
    return static_cast<uint16_t>(dotsPerInch > 65535 ? 65535 : dotsPerInch);
}

// The resolution in dots per inch, when the header states it in both directions: one known and
// the other not says nothing usable about the pixels' shape.
void SetDensity(const BmpHeader& header, RasterImage& image) {
    image.densityX = DotsPerInch(header.pixelsPerMetreX);
    image.densityY = DotsPerInch(header.pixelsPerMetreY);
    if (image.densityX == 0 || image.densityY == 0) {
        image.densityX = 0;
        image.densityY = 0;
    }
}

}  // namespace

bool ReadBmp(std::span<const uint8_t> file, RasterImage& image, std::string& error,
             const ReleaseInput& release) {
    BmpHeader header;
    if (!ReadBmpHeader(file, header, error)) {
        return false;
    }
    BmpPalette palette;
    if (header.paletteEntries > 0 && !ReadBmpPalette(file, header, palette, error)) {
        return false;
    }
    const uint16_t rasterBits = RasterBitsOf(header, palette);
    if (!CheckRasterGeometry(header.width, header.height, rasterBits, error)) {
        error = "BMP " + error;
        return false;
    }
    BmpStoredRows rows;
    if (!LocatePixels(file, header, rows, error)) {
        return false;
    }
    SetDensity(header, image);

    // Pixels that are already the raster's bytes: a bottom-up bitmap is used where it lies, a
    // top-down one only has its rows reordered.
    const bool rasterAsStored = header.bitCount == 24 || header.bitCount == 32 ||
                                (header.bitCount == 8 && palette.identity);
    if (rasterAsStored && !header.topDown) {
        image.width = header.width;
        image.height = header.height;
        image.bitsPerPixel = header.bitCount;
        image.pixelOrder = 1;
        image.storage.Clear();
        image.pixels = rows.bytes;
        return true;
    }
    AllocateRaster(image, header.width, header.height, rasterBits, 1);
    if (rasterAsStored) {
        CopyBmpRows(rows, image, release);
        return true;
    }
    if (header.bitCount == 16) {
        ExpandSixteenBitBmpRows(rows, header.greenBits, image, release);
        return true;
    }
    return ExpandIndexedBmpRows(rows, header.bitCount, palette, image, release, error);
}
