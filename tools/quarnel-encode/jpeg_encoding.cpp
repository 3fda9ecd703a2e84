/*
 * Runs one encoder pass over an image, either counting the stream's bytes or writing them. Encode
 * pulls row bands from the reader when the encoder asks for rows, and passes each filled output
 * buffer to the caller's writer. Output memory therefore stays at one fixed buffer however long
 * the stream gets. Encode does not rewind the bands, so a second pass needs them back at the first
 * row.
 */
#include "jpeg_encoding.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

#include "status_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

QuarnelImage QuarnelImageOf(const ImageDescription& image, const EncodeSettings& settings,
                            bool countOnly) {
    // The braces zero every field that is not assigned below.
    QuarnelImage description{};
    description.width = image.width;
    description.height = image.height;
    description.bitsPerPixel = image.bitsPerPixel;
    description.quality = settings.quality;
    description.sampling = settings.sampling;
    description.pixelOrder = image.pixelOrder;
    description.mode = countOnly ? QUARNEL_MODE_COUNT : QUARNEL_MODE_WRITE;
    return description;
}

uint32_t McusPerRow(const ImageDescription& image, const EncodeSettings& settings) {
    // Grey images have a single component, so their MCU is 8 pixels wide whatever the sampling. At
    // width 100, colour with 16-pixel MCUs gives 7 per row and grey gives 13, the last one partly
    // filled.
    const uint32_t mcuWidth =
        image.bitsPerPixel != 8 && settings.sampling != QUARNEL_SAMPLING_H1V1 ? 16 : 8;
    return (image.width + mcuWidth - 1) / mcuWidth;
}

bool RestartIntervalOf(const ImageDescription& image, const EncodeSettings& settings,
                       uint16_t& interval, std::string& error) {
    const uint64_t perRow = McusPerRow(image, settings);
    // A count in MCUs wins over one in rows; with both zero the interval is 0. `perRow` is 64 bits
    // wide so that the product is not cut before the check: 8 rows of 8192 MCUs make 65536, one
    // too many.
    const uint64_t mcus =
        settings.restartMcus != 0 ? settings.restartMcus : settings.restartRows * perRow;
    if (mcus > 65535) {
        error = "--restart " + std::to_string(settings.restartRows) + " is " +
                std::to_string(mcus) + " MCUs in this image, more than a JPEG's restart "
                "interval holds (65535): give fewer rows, or MCUs with NB";
        return false;
    }
    interval = static_cast<uint16_t>(mcus);
    return true;
}

BandEncoder::BandEncoder(size_t outputBytes)
    : state_(static_cast<QuarnelEncoder*>(std::malloc(sizeof(QuarnelEncoder)))),
      output_(std::max(outputBytes, kSmallestOutputBuffer)) {
    if (state_ == nullptr) {
        throw std::bad_alloc();
    }
}

BandEncoder::~BandEncoder() {
    std::free(state_);
}

// Once the encoder has started, a failure of the reader or the writer sets only `error` and leaves
// `status` at OK, so callers cannot judge success by `status` alone. Length and time are filled in
// only on success.
EncodeOutcome BandEncoder::Encode(const ImageDescription& image, ImageBands& bands,
                                  const EncodeSettings& settings, bool countOnly,
                                  const PieceWriter& write) {
    EncodeOutcome outcome;
    outcome.counted = countOnly;
    const char* pass = countOnly ? "counting pass: " : "writing pass: ";
    const Clock::time_point start = Clock::now();
    const QuarnelImage description = QuarnelImageOf(image, settings, countOnly);
    uint16_t restartInterval = 0;
    if (!RestartIntervalOf(image, settings, restartInterval, outcome.error)) {
        return outcome;
    }
    outcome.status = Quarnel_StartEncoderWithRestarts(state_, &description, restartInterval);
    if (outcome.status != QUARNEL_STATUS_OK) {
        outcome.error = pass + DescribeStatus(outcome.status);
        return outcome;
    }
    QuarnelBand band{};
    const auto giveRoom = [&] {
        band.output = countOnly ? nullptr : output_.data();
        band.outputSize = countOnly ? 0 : output_.size();
    };
    // Hands on what the output buffer holds.
    const auto handOn = [&] {
        // The encoder lowers `outputSize` as it writes, so the difference is what it filled: 1000
        // bytes left of 65536 means 64536 to hand on.
        const size_t filled = output_.size() - band.outputSize;
        // A counting pass has `outputSize` 0, which would make the untouched buffer look full; it
        // must be ruled out first.
        if (countOnly || filled == 0) {
            return true;
        }
        return write(std::span<uint8_t>(output_.data(), filled), outcome.error);
    };
    giveRoom();
    // The encoder asks for rows only once it has taken every row it was given.
    uint16_t status = QUARNEL_STATUS_NEED_ROWS;
    while (true) {
        // After a request for output the row fields stay as the encoder left them, so it resumes
        // within the same band.
        if (status == QUARNEL_STATUS_NEED_ROWS) {
            RowBand rows;
            if (!bands.Next(rows, outcome.error)) {
                return outcome;
            }
            if (rows.rowCount == 0) {
                outcome.error = "the image ended before its last row";
                return outcome;
            }
            band.rows = rows.rows;
            band.stride = rows.stride;
            band.rowCount = rows.rowCount;
        }
        status = Quarnel_EncodeRows(state_, &band);
        if (status == QUARNEL_STATUS_NEED_OUTPUT) {
            if (!handOn()) {
                return outcome;
            }
            giveRoom();
        } else if (status == QUARNEL_STATUS_OK) {
            // The last buffer is usually only partly filled and still has to go out.
            if (!handOn()) {
                return outcome;
            }
            break;
        } else if (status != QUARNEL_STATUS_NEED_ROWS) {
            outcome.status = status;
            outcome.error = pass + DescribeStatus(status);
            return outcome;
        }
    }
    // giveRoom never resets `produced`, so it covers the whole pass, not just the last buffer.
    outcome.length = band.produced;
    outcome.seconds = SecondsSince(start);
    return outcome;
}
