#include "test_chart.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "input/byte_buffer.h"

namespace {

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// 5x7 block letters, one byte per row, bit 4 the leftmost column. Only the characters of
// kChartText are needed.
struct Glyph {
    char character;
    std::array<uint8_t, 7> rows;
};

constexpr std::array<Glyph, 22> kFont{{
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
}};

constexpr std::string_view kChartText = "QUARNEL TEST CHART 0123456789 ";
// A glyph cell is the 5x7 letter plus one column and one row of spacing.
constexpr uint32_t kCellWidth = 6;
constexpr uint32_t kCellHeight = 8;

const Glyph& GlyphOf(char character) {
    for (const Glyph& glyph : kFont) {
        if (glyph.character == character) {
            return glyph;
        }
    }
    return kFont[0];
}

// Every row of the chart is painted by one of these, chosen from the row's band.
struct TextLine {
    uint32_t scale;
    uint32_t rowInLine;
    uint32_t lineIndex;
};

void PutPixel(uint8_t* row, uint32_t x, Rgb colour) {
    row[x * 3] = colour.blue;
    row[x * 3 + 1] = colour.green;
    row[x * 3 + 2] = colour.red;
}

void PaintColourBars(uint8_t* row, uint32_t width) {
    constexpr std::array<Rgb, 8> kBars{{{255, 255, 255},
                                        {255, 255, 0},
                                        {0, 255, 255},
                                        {0, 255, 0},
                                        {255, 0, 255},
                                        {255, 0, 0},
                                        {0, 0, 255},
                                        {0, 0, 0}}};
    for (uint32_t x = 0; x < width; ++x) {
        PutPixel(row, x, kBars[uint64_t{x} * kBars.size() / width]);
    }
}

// Fully saturated hue at position `step` of 0..1535 (six 256-step segments around the circle).
Rgb Hue(uint32_t step) {
    const auto rise = static_cast<uint8_t>(step % 256);
    const auto fall = static_cast<uint8_t>(255 - step % 256);
    switch (step / 256 % 6) {
        case 0:
            return {255, rise, 0};
        case 1:
            return {fall, 255, 0};
        case 2:
            return {0, 255, rise};
        case 3:
            return {0, fall, 255};
        case 4:
            return {rise, 0, 255};
        default:
            return {255, 0, fall};
    }
}

// Five strips: grey, red, green and blue ramps from 0 to 255, then a hue sweep.
void PaintGradients(uint8_t* row, uint32_t width, uint32_t strip) {
    for (uint32_t x = 0; x < width; ++x) {
        const auto level =
            static_cast<uint8_t>(width == 1 ? 0 : uint64_t{x} * 255 / (width - 1));
        Rgb colour{level, level, level};
        if (strip == 1) {
            colour = {level, 0, 0};
        } else if (strip == 2) {
            colour = {0, level, 0};
        } else if (strip == 3) {
            colour = {0, 0, level};
        } else if (strip == 4) {
            colour = Hue(static_cast<uint32_t>(uint64_t{x} * 1536 / width));
        }
        PutPixel(row, x, colour);
    }
}

// Left third: vertical black lines on white with pitches 2, 3, 4 and 6 pixels. Middle third:
// horizontal lines with the same pitches. Right third: a zone plate, concentric rings whose
// spatial frequency grows linearly with the radius and reaches one cycle per two pixels at the
// rim; an integer triangle wave keeps it exact.
void PaintFineLines(uint8_t* row, uint32_t width, uint32_t y, uint32_t bandHeight) {
    constexpr std::array<uint32_t, 4> kPitches{2, 3, 4, 6};
    const uint32_t third = std::max<uint32_t>(width / 3, 1);
    const uint32_t horizontalPitch = kPitches[uint64_t{y} * kPitches.size() / bandHeight];
    const int64_t plateLeft = 2 * int64_t{third};
    const int64_t plateWidth = int64_t{width} - plateLeft;
    const int64_t radius = std::max<int64_t>(std::min<int64_t>(plateWidth, bandHeight) / 2, 1);
    const int64_t dy = int64_t{y} - int64_t{bandHeight} / 2;
    for (uint32_t x = 0; x < width; ++x) {
        Rgb colour = kWhite;
        if (x < third) {
            const uint32_t pitch = kPitches[uint64_t{x} * kPitches.size() / third];
            colour = x % pitch == 0 ? kBlack : kWhite;
        } else if (x < 2 * third) {
            colour = y % horizontalPitch == 0 ? kBlack : kWhite;
        } else {
            const int64_t dx = int64_t{x} - plateLeft - plateWidth / 2;
            const int64_t squaredDistance = dx * dx + dy * dy;
            // The phase runs 512 units per cycle and grows by 256 * r / radius per pixel, one
            // half cycle per pixel at the rim; beyond the rim the rings would alias, so the
            // corners stay mid grey.
            uint8_t level = 128;
            if (squaredDistance <= radius * radius) {
                const auto phase = static_cast<uint32_t>(squaredDistance * 128 / radius % 512);
                level = static_cast<uint8_t>(phase < 256 ? phase : 511 - phase);
            }
            colour = {level, level, level};
        }
        PutPixel(row, x, colour);
    }
}

void PaintText(uint8_t* row, uint32_t width, const TextLine& line) {
    struct Ink {
        Rgb foreground;
        Rgb background;
    };
    constexpr std::array<Ink, 5> kInks{{{{0, 0, 0}, {255, 255, 255}},
                                        {{255, 255, 255}, {0, 0, 0}},
                                        {{200, 0, 0}, {255, 255, 255}},
                                        {{0, 0, 160}, {255, 240, 0}},
                                        {{0, 100, 0}, {210, 210, 210}}}};
    const Ink& ink = kInks[line.lineIndex % kInks.size()];
    const uint32_t glyphRow = line.rowInLine / line.scale;
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t cell = x / (kCellWidth * line.scale);
        const uint32_t column = x / line.scale % kCellWidth;
        const char character = kChartText[(cell + line.lineIndex * 7) % kChartText.size()];
        bool inked = false;
        if (column < 5 && glyphRow < 7) {
            inked = (GlyphOf(character).rows[glyphRow] >> (4 - column) & 1) != 0;
        }
        PutPixel(row, x, inked ? ink.foreground : ink.background);
    }
}

// Text lines cycle through these scales; a line is kCellHeight * scale rows high.
constexpr std::array<uint32_t, 8> kTextScales{1, 1, 2, 2, 3, 4, 6, 8};

}  // namespace

namespace {

// The chart's rows, painted a band at a time when the encoder asks for them.
class ChartRows : public ImageBands {
public:
    ChartRows(uint32_t width, uint32_t height)
        : width_(width),
          height_(height),
          rowBytes_(size_t{width} * 3),
          rowsPerBand_(RowsPerBand(rowBytes_)),
          // Section boundaries from the top, in tenths of the height.
          barsEnd_(static_cast<uint32_t>(uint64_t{height} * 2 / 10)),
          gradientsEnd_(static_cast<uint32_t>(uint64_t{height} * 4 / 10)),
          linesEnd_(static_cast<uint32_t>(uint64_t{height} * 65 / 100)) {}

    bool Next(RowBand& band, std::string&) override {
        const uint32_t rows = std::min(rowsPerBand_, height_ - done_);
        band = RowBand{nullptr, static_cast<ptrdiff_t>(rowBytes_), rows};
        if (rows == 0) {
            return true;
        }
        if (rows_.empty()) {
            rows_ = ByteBuffer(rowBytes_ * rowsPerBand_);
        }
        for (uint32_t row = 0; row < rows; ++row) {
            PaintRow(done_ + row, rows_.data() + row * rowBytes_);
        }
        band.rows = rows_.data();
        done_ += rows;
        return true;
    }

private:
    // Rows are painted in order from the top: the text lines keep their place in `line_`.
    void PaintRow(uint32_t y, uint8_t* row) {
        if (y < barsEnd_) {
            PaintColourBars(row, width_);
        } else if (y < gradientsEnd_) {
            const uint32_t strip =
                static_cast<uint32_t>(uint64_t{y - barsEnd_} * 5 / (gradientsEnd_ - barsEnd_));
            PaintGradients(row, width_, strip);
        } else if (y < linesEnd_) {
            PaintFineLines(row, width_, y - gradientsEnd_, linesEnd_ - gradientsEnd_);
        } else {
            PaintText(row, width_, line_);
            if (++line_.rowInLine == kCellHeight * line_.scale) {
                ++line_.lineIndex;
                line_.rowInLine = 0;
                line_.scale = kTextScales[line_.lineIndex % kTextScales.size()];
            }
        }
    }

    uint32_t width_;
    uint32_t height_;
    size_t rowBytes_;
    uint32_t rowsPerBand_;
    uint32_t barsEnd_;
    uint32_t gradientsEnd_;
    uint32_t linesEnd_;
    TextLine line_{kTextScales[0], 0, 0};
    uint32_t done_ = 0;
    ByteBuffer rows_;
};

}  // namespace

std::unique_ptr<ImageBands> OpenTestChart(uint32_t width, uint32_t height,
                                          ImageDescription& image) {
    image = ImageDescription{};
    image.width = width;
    image.height = height;
    image.bitsPerPixel = 24;
    image.pixelOrder = 1;
    return std::make_unique<ChartRows>(width, height);
}
