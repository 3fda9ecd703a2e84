#include "input/bmp_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "input/little_endian.h"

namespace {

// BITMAPFILEHEADER is 14 bytes; the pixel data offset is its last field.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kPixelOffsetField = 10;
// BITMAPINFOHEADER and its successors (V4, V5) start with these fields; the OS/2 1.x
// BITMAPCOREHEADER (12 bytes) has 16-bit fields instead.
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr size_t kWidthField = kFileHeaderSize + 4;
constexpr size_t kHeightField = kFileHeaderSize + 8;
constexpr size_t kPlanesField = kFileHeaderSize + 12;
constexpr size_t kBitCountField = kFileHeaderSize + 14;
constexpr size_t kCompressionField = kFileHeaderSize + 16;
constexpr size_t kPixelsPerMetreXField = kFileHeaderSize + 24;
constexpr size_t kPixelsPerMetreYField = kFileHeaderSize + 28;
constexpr size_t kColoursUsedField = kFileHeaderSize + 32;

enum BmpCompression : uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiJpeg = 4,
    kBiPng = 5,
    kBiAlphaBitfields = 6,
};

struct ChannelMasks {
    uint32_t red;
    uint32_t green;
    uint32_t blue;
};

std::string Hex(uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const unsigned digit = (value >> shift) & 0xF;
        started = started || digit != 0 || shift < 16;
        if (started) {
            text += kDigits[digit];
        }
    }
    return text;
}

bool CheckCompression(uint32_t compression, std::string& error) {
    switch (compression) {
        case kBiRgb:
        case kBiBitfields:
        case kBiAlphaBitfields:
            return true;
        case kBiRle8:
        case kBiRle4:
            error = "run-length compressed BMP (RLE8/RLE4) is not supported: save it uncompressed";
            return false;
        case kBiJpeg:
        case kBiPng:
            error = "BMP with an embedded JPEG or PNG stream is not supported";
            return false;
        default:
            error = "BMP compression type " + std::to_string(compression) + " is unknown";
            return false;
    }
}

// Reads the red, green and blue masks of a bit-field bitmap. They are part of the V2..V5 info
// headers (52 bytes and more) and follow a plain 40-byte BITMAPINFOHEADER otherwise, where
// BI_ALPHABITFIELDS adds a fourth (alpha) mask.
bool ReadChannelMasks(std::span<const uint8_t> file, uint32_t infoSize, uint32_t compression,
                      ChannelMasks& masks, size_t& headersEnd, std::string& error) {
    const size_t masksOffset = kFileHeaderSize + kInfoHeaderSize;
    if (infoSize == kInfoHeaderSize) {
        headersEnd += (compression == kBiAlphaBitfields ? 4 : 3) * 4;
    }
    if (file.size() < masksOffset + 3 * 4) {
        error = "BMP file ends inside its bit-field masks";
        return false;
    }
    masks = {ReadLe32(file, masksOffset), ReadLe32(file, masksOffset + 4),
             ReadLe32(file, masksOffset + 8)};
    return true;
}

// The encoder's 16-bit format is 5-5-5 with blue in the low bits and its 32-bit format has blue
// in byte 0, green in byte 1 and red in byte 2; only masks that describe exactly those layouts
// can be passed on.
bool CheckChannelMasks(uint16_t bitCount, const ChannelMasks& masks, std::string& error) {
    const auto is = [&](uint32_t red, uint32_t green, uint32_t blue) {
        return masks.red == red && masks.green == green && masks.blue == blue;
    };
    if (bitCount != 16 && bitCount != 32) {
        error = "BI_BITFIELDS compression is only valid for 16- and 32-bit BMPs, not " +
                std::to_string(bitCount) + "-bit";
        return false;
    }
    if ((bitCount == 16 && is(0x7C00, 0x03E0, 0x001F)) ||
        (bitCount == 32 && is(0xFF0000, 0x00FF00, 0x0000FF))) {
        return true;
    }
    if (bitCount == 16 && is(0xF800, 0x07E0, 0x001F)) {
        error = "16-bit BMP with 5-6-5 bit fields is not supported: the encoder takes 16-bit "
                "pixels as 5-5-5 only; save it as 24-bit";
        return false;
    }
    error = std::to_string(bitCount) + "-bit BMP with bit-field masks red " + Hex(masks.red) +
            ", green " + Hex(masks.green) + ", blue " + Hex(masks.blue) +
            " is not supported; save it as 24-bit";
    return false;
}

struct GreyPalette {
    // lookup[v] is the grey level of pixel value v; valid only for v < entryCount.
    std::array<uint8_t, 256> lookup{};
    uint32_t entryCount = 0;
    bool identity = false;
};

bool ReadGreyPalette(std::span<const uint8_t> file, size_t paletteOffset, uint32_t coloursUsed,
                     size_t& headersEnd, GreyPalette& palette, std::string& error) {
    palette.entryCount = coloursUsed == 0 ? 256 : coloursUsed;
    if (palette.entryCount > 256) {
        error = "8-bit BMP claims a palette of " + std::to_string(coloursUsed) +
                " entries; at most 256 are possible";
        return false;
    }
    // Palette entries are RGBQUADs: blue, green, red, reserved.
    headersEnd = paletteOffset + size_t{palette.entryCount} * 4;
    if (headersEnd > file.size()) {
        error = "BMP file ends inside its " + std::to_string(palette.entryCount) +
                "-entry palette";
        return false;
    }
    palette.identity = palette.entryCount == 256;
    for (uint32_t index = 0; index < palette.entryCount; ++index) {
        const uint8_t* entry = file.data() + paletteOffset + size_t{index} * 4;
        if (entry[0] != entry[1] || entry[1] != entry[2]) {
            error = "8-bit BMP has a colour palette (entry " + std::to_string(index) + " is red " +
                    std::to_string(entry[2]) + ", green " + std::to_string(entry[1]) +
                    ", blue " + std::to_string(entry[0]) +
                    "); only grey palettes are supported: save it as 24-bit";
            return false;
        }
        palette.lookup[index] = entry[0];
        palette.identity = palette.identity && entry[0] == index;
    }
    return true;
}

// Copies the stored rows into a fresh bottom-up raster, reversing a top-down bitmap and mapping
// 8-bit values through a palette that is not the identity. `stored` holds at least
// (height - 1) * stride + width * bytes-per-pixel bytes.
bool ConvertRows(std::span<const uint8_t> stored, size_t storedOffset, bool topDown,
                 const GreyPalette* palette, RasterImage& image, const ReleaseInput& release,
                 std::string& error) {
    ReleaseTracker tracker(release);
    const uint64_t stride = image.RowStride();
    const size_t rowBytes = size_t{image.width} * (image.bitsPerPixel / 8);
    for (uint32_t storedRow = 0; storedRow < image.height; ++storedRow) {
        const uint32_t rowFromTop = topDown ? storedRow : image.height - 1 - storedRow;
        const uint8_t* source = stored.data() + storedRow * stride;
        uint8_t* target = MutableRowFromTop(image, rowFromTop);
        tracker.Consumed(storedOffset + storedRow * stride);
        if (palette == nullptr) {
            std::memcpy(target, source, rowBytes);
            continue;
        }
        for (size_t x = 0; x < rowBytes; ++x) {
            if (source[x] >= palette->entryCount) {
                error = "8-bit BMP pixel at column " + std::to_string(x) + ", row " +
                        std::to_string(rowFromTop) + " from the top has value " +
                        std::to_string(source[x]) + ", outside its " +
                        std::to_string(palette->entryCount) + "-entry palette";
                return false;
            }
            target[x] = palette->lookup[source[x]];
        }
    }
    return true;
}

// 5-bit channel value -> 8 bits: v * 255 / 31, rounded to the nearest (31 is odd, so there are
// no ties). Full intensity stays full: 31 gives 255, so white stays white, where the encoder's
// own 16-bit input would give 248.
constexpr std::array<uint8_t, 32> kFiveBitsToEight = [] {
    std::array<uint8_t, 32> table{};
    for (uint32_t value = 0; value < 32; ++value) {
        table[value] = static_cast<uint8_t>((value * 255 + 15) / 31);
    }
    return table;
}();

// One row of 5-5-5 pixels (blue in the low bits, bit 15 unused) as 24-bit blue-first pixels.
void ExpandRow555(const uint8_t* source, uint32_t width, uint8_t* target) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t pixel = source[2 * x] | uint32_t{source[2 * x + 1]} << 8;
        target[3 * x] = kFiveBitsToEight[pixel & 0x1F];
        target[3 * x + 1] = kFiveBitsToEight[pixel >> 5 & 0x1F];
        target[3 * x + 2] = kFiveBitsToEight[pixel >> 10 & 0x1F];
    }
}

// Expands the stored 16-bit rows into `image`, a 24-bit raster already allocated, putting them
// bottom-up. `stored` holds at least (height - 1) * stride + width * 2 bytes.
void ExpandRows555(std::span<const uint8_t> stored, size_t storedOffset, bool topDown,
                   RasterImage& image, const ReleaseInput& release) {
    ReleaseTracker tracker(release);
    const uint64_t stride = RasterImage::RasterRowStride(image.width, 16);
    for (uint32_t storedRow = 0; storedRow < image.height; ++storedRow) {
        const uint32_t rowFromTop = topDown ? storedRow : image.height - 1 - storedRow;
        tracker.Consumed(storedOffset + storedRow * stride);
        ExpandRow555(stored.data() + storedRow * stride, image.width,
                     MutableRowFromTop(image, rowFromTop));
    }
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

}  // namespace

bool ReadBmp(std::span<const uint8_t> file, RasterImage& image, std::string& error,
             const ReleaseInput& release) {
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') {
        error = "not a BMP file: it does not start with \"BM\"";
        return false;
    }
    if (file.size() < kFileHeaderSize + 4) {
        error = "BMP file ends inside its file header";
        return false;
    }
    const uint32_t pixelOffset = ReadLe32(file, kPixelOffsetField);
    const uint32_t infoSize = ReadLe32(file, kFileHeaderSize);
    if (infoSize == kCoreHeaderSize) {
        error = "OS/2 1.x BMP (12-byte core header) is not supported";
        return false;
    }
    if (infoSize < kInfoHeaderSize) {
        error = "BMP info header size " + std::to_string(infoSize) + " is invalid";
        return false;
    }
    if (infoSize > file.size() - kFileHeaderSize) {
        error = "BMP file ends inside its " + std::to_string(infoSize) + "-byte info header";
        return false;
    }
    const int32_t signedWidth = static_cast<int32_t>(ReadLe32(file, kWidthField));
    const int32_t signedHeight = static_cast<int32_t>(ReadLe32(file, kHeightField));
    const uint16_t planes = ReadLe16(file, kPlanesField);
    const uint16_t bitCount = ReadLe16(file, kBitCountField);
    const uint32_t compression = ReadLe32(file, kCompressionField);
    const uint32_t coloursUsed = ReadLe32(file, kColoursUsedField);

    if (planes != 1) {
        error = "BMP plane count is " + std::to_string(planes) + "; it must be 1";
        return false;
    }
    if (signedWidth <= 0) {
        error = "BMP width " + std::to_string(signedWidth) + " is invalid";
        return false;
    }
    // A negative height marks a top-down bitmap (first stored row = top row of the image).
    const bool topDown = signedHeight < 0;
    const uint64_t width = static_cast<uint64_t>(signedWidth);
    const uint64_t height = topDown ? uint64_t{0} - static_cast<uint64_t>(int64_t{signedHeight})
                                    : static_cast<uint64_t>(signedHeight);
    if (bitCount == 1 || bitCount == 4) {
        error = std::to_string(bitCount) +
                "-bit BMP is not supported: use an 8-bit grey, 16-bit, 24-bit or 32-bit BMP";
        return false;
    }
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
        error = "BMP bit count " + std::to_string(bitCount) + " is invalid";
        return false;
    }
    if (!CheckCompression(compression, error)) {
        return false;
    }
    // 16-bit pixels become a 24-bit raster (see kFiveBitsToEight), which must fit the limits.
    const uint16_t rasterBits = bitCount == 16 ? 24 : bitCount;
    if (!CheckRasterGeometry(width, height, rasterBits, error)) {
        error = "BMP " + error;
        return false;
    }

    size_t headersEnd = kFileHeaderSize + infoSize;
    if (compression != kBiRgb) {
        ChannelMasks masks{};
        if (!ReadChannelMasks(file, infoSize, compression, masks, headersEnd, error) ||
            !CheckChannelMasks(bitCount, masks, error)) {
            return false;
        }
    }
    GreyPalette palette;
    if (bitCount == 8 &&
        !ReadGreyPalette(file, headersEnd, coloursUsed, headersEnd, palette, error)) {
        return false;
    }
    if (pixelOffset < headersEnd) {
        error = "BMP pixel data offset " + std::to_string(pixelOffset) +
                " lies inside the headers, which end at " + std::to_string(headersEnd);
        return false;
    }
    if (pixelOffset > file.size()) {
        error = "BMP pixel data offset " + std::to_string(pixelOffset) +
                " lies beyond the end of the " + std::to_string(file.size()) + "-byte file";
        return false;
    }

    const uint64_t stride = RasterImage::RasterRowStride(width, bitCount);
    const uint64_t needed = (height - 1) * stride + width * (bitCount / 8);
    const uint64_t available = file.size() - pixelOffset;
    if (needed > available) {
        error = "BMP pixel data is truncated: " + std::to_string(width) + "x" +
                std::to_string(height) + " at " + std::to_string(bitCount) + " bits needs " +
                std::to_string(needed) + " bytes from offset " + std::to_string(pixelOffset) +
                ", the file holds " + std::to_string(available);
        return false;
    }
    // Bytes past the full raster (trailing data) are not part of the image.
    const std::span<const uint8_t> stored =
        file.subspan(pixelOffset, static_cast<size_t>(std::min(available, stride * height)));

    image.densityX = DotsPerInch(ReadLe32(file, kPixelsPerMetreXField));
    image.densityY = DotsPerInch(ReadLe32(file, kPixelsPerMetreYField));
    // One resolution known and the other not says nothing usable about the pixels' shape.
    if (image.densityX == 0 || image.densityY == 0) {
        image.densityX = 0;
        image.densityY = 0;
    }
    if (bitCount == 16) {
        AllocateRaster(image, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24, 1);
        ExpandRows555(stored, pixelOffset, topDown, image, release);
        return true;
    }
    const bool remap = bitCount == 8 && !palette.identity;
    if (!topDown && !remap) {
        image.width = static_cast<uint32_t>(width);
        image.height = static_cast<uint32_t>(height);
        image.bitsPerPixel = bitCount;
        image.pixelOrder = 1;
        image.storage.Clear();
        image.pixels = stored;
        return true;
    }
    AllocateRaster(image, static_cast<uint32_t>(width), static_cast<uint32_t>(height), bitCount,
                   1);
    if (!ConvertRows(stored, pixelOffset, topDown, remap ? &palette : nullptr, image, release,
                     error)) {
        return false;
    }
    return true;
}
