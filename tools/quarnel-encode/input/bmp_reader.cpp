#include "input/bmp_reader.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "input/alpha_watch.h"
#include "input/bmp_header.h"
#include "input/bmp_palette.h"
#include "input/bmp_rows.h"
#include "input/byte_buffer.h"
#include "input/little_endian.h"

namespace {

// The rows the stored pixels become: palette indices 8-bit grey levels when every entry is
// grey, and 24-bit colours otherwise; 16-bit pixels expanded to 24 bits; 24 and 32 bits as
// stored.
uint16_t RasterBitsOf(const BmpHeader& header, const BmpPalette& palette) {
    if (header.bitCount <= 8) {
        return palette.grey ? 8 : 24;
    }
    return header.bitCount == 16 ? 24 : header.bitCount;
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
void SetDensity(const BmpHeader& header, ImageDescription& image) {
    image.densityX = DotsPerInch(header.pixelsPerMetreX);
    image.densityY = DotsPerInch(header.pixelsPerMetreY);
    if (image.densityX == 0 || image.densityY == 0) {
        image.densityX = 0;
        image.densityY = 0;
    }
}

// Where the pixel array lies and what of it the image needs.
struct StoredRows {
    uint64_t offset = 0;        // of the first stored row in the file
    uint64_t stride = 0;        // bytes per stored row, padding included
    uint64_t lastRowBytes = 0;  // a row's pixel bytes: a row of 1- or 4-bit pixels may end
                                // inside its last byte, and many writers leave out the padding
                                // after the last stored row
    uint64_t needed = 0;        // every row, the last without its padding
    uint32_t height = 0;
};

StoredRows StoredRowsOf(const BmpHeader& header) {
    StoredRows rows;
    rows.offset = header.pixelOffset;
    rows.stride = (uint64_t{header.width} * header.bitCount + 31) / 32 * 4;
    rows.lastRowBytes = (uint64_t{header.width} * header.bitCount + 7) / 8;
    rows.needed = (uint64_t{header.height} - 1) * rows.stride + rows.lastRowBytes;
    rows.height = header.height;
    return rows;
}

std::string OffsetBeyondEnd(const BmpHeader& header, uint64_t fileSize) {
    return "BMP pixel data offset " + std::to_string(header.pixelOffset) +
           " lies beyond the end of the " + std::to_string(fileSize) + "-byte file";
}

std::string Truncated(const BmpHeader& header, const StoredRows& rows, uint64_t available) {
    return "BMP pixel data is truncated: " + std::to_string(header.width) + "x" +
           std::to_string(header.height) + " at " + std::to_string(header.bitCount) +
           " bits needs " + std::to_string(rows.needed) + " bytes from offset " +
           std::to_string(header.pixelOffset) + ", the file holds " + std::to_string(available);
}

// Checks the pixel offset against the headers and, when the file's length is known, that the
// file holds every row.
bool CheckPixelsFit(const BmpHeader& header, const StoredRows& rows,
                    std::optional<uint64_t> fileSize, std::string& error) {
    const size_t headersEnd = header.HeadersEnd();
    if (header.pixelOffset < headersEnd) {
        error = "BMP pixel data offset " + std::to_string(header.pixelOffset) +
                " lies inside the headers, which end at " + std::to_string(headersEnd);
        return false;
    }
    if (!fileSize) {
        return true;
    }
    if (header.pixelOffset > *fileSize) {
        error = OffsetBeyondEnd(header, *fileSize);
        return false;
    }
    if (rows.needed > *fileSize - header.pixelOffset) {
        error = Truncated(header, rows, *fileSize - header.pixelOffset);
        return false;
    }
    return true;
}

// The stored rows as the image needs them, and the delivered rows they become.
struct RowFormat {
    uint32_t width = 0;
    uint16_t rasterBits = 0;
    bool asStored = false;  // the stored rows are delivered as they are
    size_t RowBytes() const { return size_t{width} * (rasterBits / 8); }
};

// A top-down bitmap: stored rows read front to back with plain reads, a band at a time.
class StreamedBmpBands : public ImageBands {
public:
    StreamedBmpBands(std::unique_ptr<InputStream> stream, const BmpHeader& header,
                     const BmpPalette& palette, const RowFormat& format)
        : stream_(std::move(stream)),
          header_(header),
          palette_(palette),
          rows_(StoredRowsOf(header)),
          format_(format),
          converter_(header.bitCount, header.greenBits, palette_, format.width, format.rasterBits),
          rowsPerBand_(RowsPerBand(std::max<size_t>(rows_.stride, format.RowBytes()))) {}

    bool Next(RowBand& band, std::string& error) override {
        const uint32_t rows = std::min(rowsPerBand_, rows_.height - done_);
        band = RowBand{nullptr, 0, rows};
        if (rows == 0) {
            return true;
        }
        if (done_ == 0 && !SkipToPixels(error)) {
            return false;
        }
        if (stored_.empty()) {
            stored_ = ByteBuffer(static_cast<size_t>(rows_.stride) * rowsPerBand_);
        }
        const bool lastBand = done_ + rows == rows_.height;
        const size_t wanted = static_cast<size_t>(
            (rows - 1) * rows_.stride + (lastBand ? rows_.lastRowBytes : rows_.stride));
        const size_t got = stream_->Read(std::span<uint8_t>(stored_.data(), wanted));
        if (stream_->Failed()) {
            error = stream_->ReadError();
            return false;
        }
        if (got < wanted) {
            error = Truncated(header_, rows_, stream_->Position() - rows_.offset);
            return false;
        }
        if (format_.asStored) {
            band.rows = stored_.data();
            band.stride = static_cast<ptrdiff_t>(rows_.stride);
            alpha_.Look(band.rows, band.stride, rows, format_.width);
        } else {
            if (converted_.empty()) {
                converted_ = ByteBuffer(format_.RowBytes() * rowsPerBand_);
            }
            for (uint32_t row = 0; row < rows; ++row) {
                if (!converter_.Convert(stored_.data() + row * rows_.stride, done_ + row,
                                        converted_.data() + row * format_.RowBytes(), error)) {
                    return false;
                }
            }
            band.rows = converted_.data();
            band.stride = static_cast<ptrdiff_t>(format_.RowBytes());
        }
        done_ += rows;
        return true;
    }

    std::string TrailingNotice() override { return alpha_.Notice(); }

private:
    bool SkipToPixels(std::string& error) {
        const uint64_t gap = rows_.offset - std::min(rows_.offset, stream_->Position());
        const uint64_t skipped = stream_->Discard(gap);
        if (stream_->Failed()) {
            error = stream_->ReadError();
            return false;
        }
        if (skipped < gap) {
            error = OffsetBeyondEnd(header_, stream_->Position());
            return false;
        }
        return true;
    }

    std::unique_ptr<InputStream> stream_;
    BmpHeader header_;
    BmpPalette palette_;  // the converter refers to it
    StoredRows rows_;
    RowFormat format_;
    BmpRowConverter converter_;
    uint32_t rowsPerBand_;
    uint32_t done_ = 0;  // image rows delivered
    ByteBuffer stored_;
    ByteBuffer converted_;
    AlphaWatch alpha_{header_.bitCount == 32};  // of 32-bit pixels
};

// Rows to walk at a time through a bottom-up bitmap's pixels in place: large windows keep the
// advice to the system about them rare.
constexpr size_t kWindowBytes = size_t{4} << 20;

// A bottom-up bitmap: its whole pixel array in memory (the input's mapping, or a spool of what
// came through a pipe), walked from its end, the top row, a window of rows at a time.
class BottomUpBmpBands : public ImageBands {
public:
    // `pixels` holds the stored rows at least up to rows.needed bytes: in `spool` when that is
    // set, else in the mapping of `source`, which then hears of the window in use.
    BottomUpBmpBands(std::unique_ptr<InputStream> stream, const BmpHeader& header,
                     const BmpPalette& palette, const RowFormat& format,
                     std::span<const uint8_t> pixels, ImageSource* source,
                     std::unique_ptr<Spool> spool)
        : stream_(std::move(stream)),
          palette_(palette),
          rows_(StoredRowsOf(header)),
          format_(format),
          converter_(header.bitCount, header.greenBits, palette_, format.width, format.rasterBits),
          rowsPerBand_(format.asStored
                           ? RowsPerBand(static_cast<size_t>(rows_.stride), kWindowBytes)
                           : RowsPerBand(std::max<size_t>(rows_.stride, format.RowBytes()))),
          pixels_(pixels),
          source_(source),
          spool_(std::move(spool)),
          alpha_(header.bitCount == 32) {}

    bool Next(RowBand& band, std::string& error) override {
        const uint32_t rows = std::min(rowsPerBand_, rows_.height - done_);
        band = RowBand{nullptr, 0, rows};
        if (rows == 0) {
            return true;
        }
        // Image rows done_ .. done_ + rows - 1 are stored rows `top` down to `bottom`.
        const uint64_t top = rows_.height - 1 - done_;
        const uint64_t bottom = top + 1 - rows;
        const uint64_t rowEnd = top == rows_.height - 1u ? rows_.lastRowBytes : rows_.stride;
        const size_t begin = static_cast<size_t>(bottom * rows_.stride);
        const size_t end = static_cast<size_t>(top * rows_.stride + rowEnd);
        if (spool_) {
            spool_->UseWindow(begin, end);
        } else {
            const size_t offset = static_cast<size_t>(rows_.offset);
            source_->UseWindow(offset + begin, offset + end);
        }
        const uint8_t* topRow = pixels_.data() + top * rows_.stride;
        if (format_.asStored) {
            band.rows = topRow;
            band.stride = -static_cast<ptrdiff_t>(rows_.stride);
            alpha_.Look(band.rows, band.stride, rows, format_.width);
        } else {
            if (converted_.empty()) {
                converted_ = ByteBuffer(format_.RowBytes() * rowsPerBand_);
            }
            for (uint32_t row = 0; row < rows; ++row) {
                if (!converter_.Convert(topRow - row * rows_.stride, done_ + row,
                                        converted_.data() + row * format_.RowBytes(), error)) {
                    return false;
                }
            }
            band.rows = converted_.data();
            band.stride = static_cast<ptrdiff_t>(format_.RowBytes());
        }
        done_ += rows;
        return true;
    }

    std::string TrailingNotice() override { return alpha_.Notice(); }

    // Rows as stored lie in the mapping or the spool; converted ones in a reused buffer.
    bool RowsStayInPlace() const override { return format_.asStored; }

    // Image rows first .. end - 1 are stored rows height - end .. height - 1 - first.
    void GiveBackRows(uint32_t firstRow, uint32_t endRow) override {
        if (source_ == nullptr || endRow <= firstRow) {
            return;  // a spool's memory holds the only copy of its rows
        }
        const size_t offset = static_cast<size_t>(rows_.offset);
        const size_t stride = static_cast<size_t>(rows_.stride);
        source_->GiveBack(offset + size_t{rows_.height - endRow} * stride,
                          offset + size_t{rows_.height - firstRow} * stride);
    }

private:
    std::unique_ptr<InputStream> stream_;  // keeps the source's reads where they stand
    BmpPalette palette_;
    StoredRows rows_;
    RowFormat format_;
    BmpRowConverter converter_;
    uint32_t rowsPerBand_;
    std::span<const uint8_t> pixels_;
    ImageSource* source_;
    std::unique_ptr<Spool> spool_;  // holds the pixels that came through a pipe; else null
    AlphaWatch alpha_;              // of 32-bit pixels
    uint32_t done_ = 0;
    ByteBuffer converted_;
};

// Reads from `stream` until `prefix` holds `size` bytes or the input ends.
void ExtendPrefix(InputStream& stream, std::vector<uint8_t>& prefix, size_t size) {
    if (prefix.size() >= size) {
        return;
    }
    const size_t had = prefix.size();
    prefix.resize(size);
    prefix.resize(had + stream.Read(std::span<uint8_t>(prefix.data() + had, size - had)));
}

// Reads the headers, masks and palette: exactly the bytes they take, so that the stream then
// stands at or before the pixels.
bool ReadHeadersAndPalette(InputStream& stream, BmpHeader& header, BmpPalette& palette,
                           std::string& error) {
    constexpr size_t kFileHeaderSize = 14;
    constexpr uint32_t kInfoHeaderSize = 40;
    constexpr size_t kCompressionField = 30;
    constexpr size_t kMasksSize = 12;
    // Larger info headers are not written by anything: the prefix read for one stays bounded.
    constexpr uint32_t kLargestInfoHeader = 1u << 20;
    std::vector<uint8_t> prefix = {'B', 'M'};
    ExtendPrefix(stream, prefix, kFileHeaderSize + 4);
    if (prefix.size() == kFileHeaderSize + 4) {
        const uint32_t infoSize = std::min(ReadLe32(prefix, kFileHeaderSize), kLargestInfoHeader);
        ExtendPrefix(stream, prefix, kFileHeaderSize + infoSize);
        // Bit-field masks follow a 40-byte header.
        if (infoSize == kInfoHeaderSize && prefix.size() >= kCompressionField + 4 &&
            ReadLe32(prefix, kCompressionField) != 0) {
            ExtendPrefix(stream, prefix, kFileHeaderSize + kInfoHeaderSize + kMasksSize);
        }
    }
    if (stream.Failed()) {
        error = stream.ReadError();
        return false;
    }
    if (!ReadBmpHeader(prefix, header, error)) {
        return false;
    }
    if (header.paletteEntries > 0) {
        ExtendPrefix(stream, prefix, header.HeadersEnd());
        if (stream.Failed()) {
            error = stream.ReadError();
            return false;
        }
        return ReadBmpPalette(prefix, header, palette, error);
    }
    return true;
}

// The pixels of a bottom-up bitmap from an input that cannot be mapped, read into a spool
// of the source's, a block at a time.
std::unique_ptr<Spool> SpoolPixels(InputStream& stream, const BmpHeader& header,
                                   const StoredRows& rows, std::span<const uint8_t>& pixels,
                                   std::string& error) {
    const uint64_t gap = rows.offset - std::min(rows.offset, stream.Position());
    if (stream.Discard(gap) < gap && !stream.Failed()) {
        error = OffsetBeyondEnd(header, stream.Position());
        return nullptr;
    }
    std::unique_ptr<Spool> spool = stream.Source().CreateSpool(error);
    if (!spool) {
        return nullptr;
    }
    ByteBuffer block(kBandBytes);
    uint64_t kept = 0;
    while (kept < rows.needed && !stream.Failed()) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(block.size(), rows.needed - kept));
        const size_t got = stream.Read(std::span<uint8_t>(block.data(), wanted));
        if (!spool->Append(std::span<const uint8_t>(block.data(), got), error)) {
            return nullptr;
        }
        kept += got;
        if (got < wanted) {
            break;
        }
    }
    if (stream.Failed()) {
        error = stream.ReadError();
        return nullptr;
    }
    if (kept < rows.needed) {
        error = Truncated(header, rows, kept);
        return nullptr;
    }
    pixels = spool->Bytes(error);
    if (pixels.size() < rows.needed) {
        return nullptr;
    }
    return spool;
}

}  // namespace

std::unique_ptr<ImageBands> OpenBmp(std::unique_ptr<InputStream> stream, ImageDescription& image,
                                    std::string& error) {
    BmpHeader header;
    BmpPalette palette;
    if (!ReadHeadersAndPalette(*stream, header, palette, error)) {
        return nullptr;
    }
    if (!CheckImageSize(header.width, header.height, error)) {
        error = "BMP " + error;
        return nullptr;
    }
    const StoredRows rows = StoredRowsOf(header);
    ImageSource& source = stream->Source();
    if (!CheckPixelsFit(header, rows, source.Length(), error)) {
        return nullptr;
    }
    RowFormat format;
    format.width = header.width;
    format.rasterBits = RasterBitsOf(header, palette);
    format.asStored = header.bitCount == 24 || header.bitCount == 32 ||
                      (header.bitCount == 8 && palette.identity);
    image = ImageDescription{};
    SetDensity(header, image);
    image.width = header.width;
    image.height = header.height;
    image.bitsPerPixel = format.rasterBits;
    image.pixelOrder = 1;
    if (header.topDown) {
        return std::make_unique<StreamedBmpBands>(std::move(stream), header, palette, format);
    }
    const std::span<const uint8_t> mapping = source.Mapping();
    if (!mapping.empty()) {
        if (!CheckPixelsFit(header, rows, mapping.size(), error)) {
            return nullptr;
        }
        return std::make_unique<BottomUpBmpBands>(
            std::move(stream), header, palette, format,
            mapping.subspan(static_cast<size_t>(rows.offset)), &source, nullptr);
    }
    std::span<const uint8_t> pixels;
    std::unique_ptr<Spool> spool = SpoolPixels(*stream, header, rows, pixels, error);
    if (!spool) {
        return nullptr;
    }
    return std::make_unique<BottomUpBmpBands>(std::move(stream), header, palette, format, pixels,
                                              nullptr, std::move(spool));
}
