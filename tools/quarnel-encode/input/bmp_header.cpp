/*
 * Parses the start of a BMP file into a BmpHeader, refusing what the reader cannot convert.
 * ReadBmpHeader checks the signature and that the whole info header is present, and only then
 * hands over to ReadCoreHeader or ReadInfoHeader, which read their fields on the strength of that
 * check. An info header with bit-field compression also goes through the mask functions, which
 * move the palette offset and may change the green width. The palette length is counted last,
 * because it needs a bit count already found valid.
 */
#include "input/bmp_header.h"

#include "input/little_endian.h"

namespace {

// BITMAPFILEHEADER is 14 bytes; the pixel data offset is its last field.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kPixelOffsetField = 10;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

// BITMAPINFOHEADER and its successors start with these fields.
constexpr size_t kWidthField = kFileHeaderSize + 4;
constexpr size_t kHeightField = kFileHeaderSize + 8;
constexpr size_t kPlanesField = kFileHeaderSize + 12;
constexpr size_t kBitCountField = kFileHeaderSize + 14;
constexpr size_t kCompressionField = kFileHeaderSize + 16;
constexpr size_t kPixelsPerMetreXField = kFileHeaderSize + 24;
constexpr size_t kPixelsPerMetreYField = kFileHeaderSize + 28;
constexpr size_t kColoursUsedField = kFileHeaderSize + 32;

// BITMAPCOREHEADER's fields are all 16 bits wide after its size.
constexpr size_t kCoreWidthField = kFileHeaderSize + 4;
constexpr size_t kCoreHeightField = kFileHeaderSize + 6;
constexpr size_t kCorePlanesField = kFileHeaderSize + 8;
constexpr size_t kCoreBitCountField = kFileHeaderSize + 10;

// Values of the info header's compression field. CheckCompression lets 0, 3 and 6 through; the
// rest are listed so that the refusal can name them.
enum BmpCompression : uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiJpeg = 4,
    kBiPng = 5,
    kBiAlphaBitfields = 6,
};

// The alpha mask of BI_ALPHABITFIELDS is stepped over but not kept, so it has no say in which
// layouts are accepted.
struct ChannelMasks {
    uint32_t red;
    uint32_t green;
    uint32_t blue;
};

// Writes at least four digits and drops leading zeros above them: 0x1F becomes "0x001F", 0xFF0000
// stays "0xFF0000" and 0 becomes "0x0000".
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
            error = std::string("BMP compressed with ") +
                    (compression == kBiRle8 ? "RLE8" : "RLE4") +
                    " (run-length encoding) is not supported: save it uncompressed";
            return false;
        case kBiJpeg:
        case kBiPng:
            error = std::string("BMP with an embedded ") +
                    (compression == kBiJpeg ? "JPEG" : "PNG") + " stream is not supported";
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
    // Offset 54 serves both header forms: the longer headers hold the masks right after their
    // first 40 bytes, just where they follow a plain header.
    const size_t masksOffset = kFileHeaderSize + kInfoHeaderSize;
    // Masks after a plain header push the palette back from 54 to 66, or to 70 with the alpha
    // mask. In a longer header infoSize has already counted them.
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

// The reader expands 16-bit 5-5-5 and 5-6-5 pixels and passes 32-bit pixels on as the encoder's
// 32-bit format, which has blue in byte 0, green in byte 1 and red in byte 2; only masks that
// describe exactly those layouts are accepted. Sets the green width of a 16-bit layout.
bool CheckChannelMasks(uint16_t bitCount, const ChannelMasks& masks, uint8_t& greenBits,
                       std::string& error) {
    const auto is = [&](uint32_t red, uint32_t green, uint32_t blue) {
        return masks.red == red && masks.green == green && masks.blue == blue;
    };
    if (bitCount != 16 && bitCount != 32) {
        error = "BI_BITFIELDS compression is only valid for 16- and 32-bit BMPs, not " +
                std::to_string(bitCount) + "-bit";
        return false;
    }
    // A 5-5-5 layout leaves greenBits at the 5 that BmpHeader starts with.
    if ((bitCount == 16 && is(0x7C00, 0x03E0, 0x001F)) ||
        (bitCount == 32 && is(0xFF0000, 0x00FF00, 0x0000FF))) {
        return true;
    }
    if (bitCount == 16 && is(0xF800, 0x07E0, 0x001F)) {
        greenBits = 6;
        return true;
    }
    error = std::to_string(bitCount) + "-bit BMP with bit-field masks red " + Hex(masks.red) +
            ", green " + Hex(masks.green) + ", blue " + Hex(masks.blue) +
            " is not supported; save it as 24-bit";
    return false;
}

// The palette's length from the info header's colours-used field, where 0 means 2^bitCount (a
// core header has no such field: `coloursUsed` is then 0, and its palette always that long).
// Longer than 2^bitCount is refused, since no pixel could reach the entries past that.
bool CountPaletteEntries(const BmpHeader& header, uint32_t coloursUsed, uint32_t& entries,
                         std::string& error) {
    // The caller comes here only for 1, 4 or 8 bits, so the shift gives 2, 16 or 256. With 4 bits,
    // a coloursUsed of 0 gives 16 entries, 10 gives 10, and 17 is refused. The limit also keeps
    // the count within BmpPalette's 256 colours.
    const uint32_t possible = uint32_t{1} << header.bitCount;
    entries = coloursUsed == 0 ? possible : coloursUsed;
    if (entries > possible) {
        error = std::to_string(header.bitCount) + "-bit BMP claims a palette of " +
                std::to_string(coloursUsed) + " entries; at most " + std::to_string(possible) +
                " are possible";
        return false;
    }
    return true;
}

bool CheckPlanes(uint16_t planes, std::string& error) {
    if (planes != 1) {
        error = "BMP plane count is " + std::to_string(planes) + "; it must be 1";
        return false;
    }
    return true;
}

// Reads fields up to byte 26, which the caller has checked are there. Setting `core` makes palette
// entries count as 3 bytes; the resolution and topDown keep their defaults, as this form has no
// fields for them.
bool ReadCoreHeader(std::span<const uint8_t> file, BmpHeader& header, std::string& error) {
    header.core = true;
    header.width = ReadLe16(file, kCoreWidthField);
    header.height = ReadLe16(file, kCoreHeightField);
    header.bitCount = ReadLe16(file, kCoreBitCountField);
    if (!CheckPlanes(ReadLe16(file, kCorePlanesField), error)) {
        return false;
    }
    const uint16_t bitCount = header.bitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) {
        error = "OS/2 BMP bit count " + std::to_string(bitCount) +
                " is invalid: its 12-byte core header allows 1, 4, 8 or 24";
        return false;
    }
    header.paletteOffset = kFileHeaderSize + kCoreHeaderSize;
    return true;
}

// Reads fields up to byte 50, inside the 54 or more bytes the caller has checked. The colours-used
// value is handed back rather than judged here, since it matters only for bit counts up to 8.
bool ReadInfoHeader(std::span<const uint8_t> file, uint32_t infoSize, BmpHeader& header,
                    uint32_t& coloursUsed, std::string& error) {
    const int32_t signedWidth = static_cast<int32_t>(ReadLe32(file, kWidthField));
    const int32_t signedHeight = static_cast<int32_t>(ReadLe32(file, kHeightField));
    header.bitCount = ReadLe16(file, kBitCountField);
    const uint32_t compression = ReadLe32(file, kCompressionField);
    header.pixelsPerMetreX = ReadLe32(file, kPixelsPerMetreXField);
    header.pixelsPerMetreY = ReadLe32(file, kPixelsPerMetreYField);
    coloursUsed = ReadLe32(file, kColoursUsedField);
    if (!CheckPlanes(ReadLe16(file, kPlanesField), error)) {
        return false;
    }
    if (signedWidth <= 0) {
        error = "BMP width " + std::to_string(signedWidth) + " is invalid";
        return false;
    }
    header.width = static_cast<uint32_t>(signedWidth);
    // A negative height marks a top-down bitmap. Its magnitude fits 32 bits even for INT32_MIN.
    header.topDown = signedHeight < 0;
    // Subtracting as unsigned avoids the signed overflow that negating INT32_MIN would be: a
    // stored -480 gives 480, and INT32_MIN gives 2147483648.
    header.height = header.topDown ? uint32_t{0} - static_cast<uint32_t>(signedHeight)
                                   : static_cast<uint32_t>(signedHeight);
    const uint16_t bitCount = header.bitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32) {
        error = "BMP bit count " + std::to_string(bitCount) + " is invalid";
        return false;
    }
    if (!CheckCompression(compression, error)) {
        return false;
    }
    // This must be set before the masks are read, because ReadChannelMasks adds their size to it.
    header.paletteOffset = kFileHeaderSize + infoSize;
    // Past CheckCompression, anything but kBiRgb is one of the two bit-field kinds. Uncompressed
    // 16-bit pixels skip this and so count as 5-5-5.
    if (compression != kBiRgb) {
        ChannelMasks masks{};
        return ReadChannelMasks(file, infoSize, compression, masks, header.paletteOffset, error) &&
               CheckChannelMasks(bitCount, masks, header.greenBits, error);
    }
    return true;
}

}  // namespace

bool ReadBmpHeader(std::span<const uint8_t> file, BmpHeader& header, std::string& error) {
    // Starting afresh matters when the caller reuses a header: the fields a header form lacks, and
    // the palette count above 8 bits, are not assigned later.
    header = BmpHeader{};
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') {
        error = "not a BMP file: it does not start with \"BM\"";
        return false;
    }
    // 18 bytes cover the file header and the size field that opens the info header, the two things
    // read next.
    if (file.size() < kFileHeaderSize + 4) {
        error = "BMP file ends inside its file header";
        return false;
    }
    header.pixelOffset = ReadLe32(file, kPixelOffsetField);
    const uint32_t infoSize = ReadLe32(file, kFileHeaderSize);
    if (infoSize != kCoreHeaderSize && infoSize < kInfoHeaderSize) {
        error = "BMP info header size " + std::to_string(infoSize) + " is invalid";
        return false;
    }
    // Subtracting from the file size, known to be at least 18, cannot wrap, whereas adding 14 to a
    // huge infoSize could where size_t has 32 bits.
    if (infoSize > file.size() - kFileHeaderSize) {
        error = "BMP file ends inside its " + std::to_string(infoSize) + "-byte info header";
        return false;
    }
    uint32_t coloursUsed = 0;
    const bool read = infoSize == kCoreHeaderSize
                          ? ReadCoreHeader(file, header, error)
                          : ReadInfoHeader(file, infoSize, header, coloursUsed, error);
    // The order of the tests counts: a failed read may leave an invalid bit count, which must not
    // reach the shift in CountPaletteEntries.
    return read && (header.bitCount > 8 ||
                    CountPaletteEntries(header, coloursUsed, header.paletteEntries, error));
}
