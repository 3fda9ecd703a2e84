// An image as the readers deliver it: its description first, then its rows, top row first, in
// bands of any number of rows, each band given where its rows lie (in a reader's buffer of
// converted rows, or in the input's own bytes). This is the form Quarnel_EncodeRows takes, so
// no reader ever holds a whole image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ImageDescription {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerPixel = 0;  // of the rows delivered: 8 (grey), 24 or 32
    uint8_t pixelOrder = 0;     // 1 = blue-first, 0 = red-first; not used for 8 bits
    // Resolution in dots per inch that the input file states; 0 when it states none.
    uint16_t densityX = 0;
    uint16_t densityY = 0;
};

// Rows of an image: `rowCount` rows, the top one at `rows`, each next one `stride` bytes on
// (negative when they are stored bottom-up). A row holds width * bitsPerPixel / 8 bytes.
struct RowBand {
    const uint8_t* rows = nullptr;
    ptrdiff_t stride = 0;
    uint32_t rowCount = 0;
};

class ImageBands {
public:
    virtual ~ImageBands() = default;

    // The next rows, going on from the last band: at least one row while the image has rows
    // left, none after its last. A band stays valid until the next call. On failure (the input
    // ends early, holds a value the format forbids, or cannot be read) returns false with the
    // reason in `error`; nothing made from the earlier bands may then be used.
    virtual bool Next(RowBand& band, std::string& error) = 0;

    // After the last row: something about the input the user should hear although it was read
    // ("only the first of its images is encoded"); empty for most files.
    virtual std::string TrailingNotice() { return {}; }

    // True when every row of the image lies one stride after the row above it, from the top
    // row of the first band on, and stays readable and unchanged as long as the reader lives
    // (rows in a file's mapping or in a spool): a consumer may keep pointers to the rows of
    // earlier bands, and to rows of bands not fetched yet once it has fetched them.
    virtual bool RowsStayInPlace() const { return false; }

    // With rows in place: rows [firstRow, endRow) are not read again, and the memory of the
    // file pages that hold only them may be given back. Any thread may call it.
    virtual void GiveBackRows(uint32_t firstRow, uint32_t endRow) {
        (void)firstRow;
        (void)endRow;
    }
};

// The bytes a band of rows aims at: large enough that a call into the encoder is worth its
// cost, small enough to stay in the cache.
inline constexpr size_t kBandBytes = size_t{1} << 20;

// The tallest MCU row (4:2:0 sampling): a band of a multiple of this many rows ends where an
// MCU row ends, so the encoder never has to keep rows of it back for the next band.
inline constexpr uint32_t kMcuRowHeight = 16;

// The rows of `rowBytes` bytes each that make up one band of about `bandBytes`: a multiple of
// kMcuRowHeight, and at least that many (up to 4 MiB for the widest rows).
inline uint32_t RowsPerBand(size_t rowBytes, size_t bandBytes = kBandBytes) {
    const size_t rows = rowBytes == 0 ? kMcuRowHeight : bandBytes / rowBytes;
    return static_cast<uint32_t>(rows < kMcuRowHeight ? kMcuRowHeight
                                                      : rows / kMcuRowHeight * kMcuRowHeight);
}

// JPEG takes 1..65535 pixels in each direction (the frame header holds 16 bits). On failure
// `error` gives the size and the rule.
bool CheckImageSize(uint64_t width, uint64_t height, std::string& error);

// Many decoders refuse a JPEG wider or taller than this, although the frame header allows
// 65535: such an image is still encoded, with a warning.
inline constexpr uint32_t kWidelyDecodedSide = 65500;

// The warning for an image with a side above kWidelyDecodedSide, giving its size; empty for
// every other image.
std::string DecoderLimitNotice(const ImageDescription& image);
