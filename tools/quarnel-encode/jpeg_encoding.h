// Encodes an image as its reader delivers it, through Quarnel's band interface: each band of
// rows goes to Quarnel_EncodeRows as it arrives, and the stream comes out into one modest
// output buffer that is handed on each time it fills, so neither the image nor its stream is
// ever held whole. A counting run uses the encoder's counting mode and stores nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "input/byte_buffer.h"
#include "input/image_bands.h"
#include "quarnel.h"

struct EncodeSettings {
    uint8_t quality = 85;                     // 1..100
    uint8_t sampling = QUARNEL_SAMPLING_H2V2;  // QUARNEL_SAMPLING_*
    // Restart markers every restartRows MCU rows, or every restartMcus MCUs; both 0: none.
    uint32_t restartRows = 0;
    uint32_t restartMcus = 0;
};

// The library's description of `image` encoded with `settings`, counted or written.
QuarnelImage QuarnelImageOf(const ImageDescription& image, const EncodeSettings& settings,
                            bool countOnly);

// MCUs in one MCU row of `image`: they are 16 pixels wide for 4:2:0 and 4:2:2 colour, else 8.
uint32_t McusPerRow(const ImageDescription& image, const EncodeSettings& settings);

// The restart interval in MCUs that `settings` give `image`; false, with the reason in
// `error`, when it is more than the 65535 a JPEG can hold.
bool RestartIntervalOf(const ImageDescription& image, const EncodeSettings& settings,
                       uint16_t& interval, std::string& error);

struct EncodeOutcome {
    // Empty on success; otherwise what went wrong: the reader's or the writer's message, or the
    // encoder's failure named by its pass.
    std::string error;
    // The library's status when the encoder failed; 0 otherwise.
    uint16_t status = QUARNEL_STATUS_OK;
    uint64_t length = 0;    // the stream length, written or counted
    bool counted = false;   // true for a counting run
    double seconds = 0;     // reading, encoding and handing on the stream, together
};

// The output room handed to the encoder at a time: large enough that writes are few, small
// enough to stay in the cache.
inline constexpr size_t kOutputBufferBytes = size_t{256} << 10;
// SOI and the JFIF APP0 segment, with room to spare.
inline constexpr size_t kSmallestOutputBuffer = 64;

// Takes one piece of the stream, which it may change before passing it on (the resolution goes
// into the first); false, with the reason in `error`, when it cannot be passed on.
using PieceWriter = std::function<bool(std::span<uint8_t> piece, std::string& error)>;

// One encoder's state and output buffer, allocated once and used for one image after another
// (by one thread at a time). The state is about 4 MiB, of which an image touches only what its
// width needs.
class BandEncoder {
public:
    // `outputBytes` of output room per piece: at least kSmallestOutputBuffer, so that the first
    // piece holds the whole JFIF header.
    explicit BandEncoder(size_t outputBytes = kOutputBufferBytes);
    ~BandEncoder();
    BandEncoder(const BandEncoder&) = delete;
    BandEncoder& operator=(const BandEncoder&) = delete;

    // Encodes `image`, its rows taken from `bands`, with `settings`, handing each piece of the
    // stream to `write` in order. With `countOnly` the stream is counted, not written, and
    // `write` is not called.
    EncodeOutcome Encode(const ImageDescription& image, ImageBands& bands,
                         const EncodeSettings& settings, bool countOnly, const PieceWriter& write);

private:
    QuarnelEncoder* state_;  // from malloc: not zero-filled, so untouched pages stay unmapped
    ByteBuffer output_;
};
