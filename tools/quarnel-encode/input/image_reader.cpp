/*
 * Picks the reader by the input's first two bytes, which are consumed here, so OpenBmp and OpenPnm
 * take over the stream just after them.
 */
#include "input/image_reader.h"

#include "input/bmp_reader.h"
#include "input/pnm_reader.h"

std::unique_ptr<ImageBands> OpenImage(ImageSource& source, ImageDescription& image,
                                      std::string& error) {
    auto stream = std::make_unique<InputStream>(source);
    uint8_t magic[2] = {0, 0};
    const int first = stream->Peek();
    if (first < 0) {
        error = stream->Failed() ? stream->ReadError() : "the input is empty";
        return nullptr;
    }
    magic[0] = static_cast<uint8_t>(first);
    stream->Skip();
    const int second = stream->Peek();
    // A one-byte input leaves 0 here, which matches no format and ends in the unrecognised
    // message.
    magic[1] = second < 0 ? 0 : static_cast<uint8_t>(second);
    if (second >= 0) {
        stream->Skip();
    }
    // Peek is negative at the end of the input and on a failed read alike; Failed tells them
    // apart.
    if (stream->Failed()) {
        error = stream->ReadError();
        return nullptr;
    }
    if (magic[0] == 'B' && magic[1] == 'M') {
        return OpenBmp(std::move(stream), image, error);
    }
    if (magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '7') {
        return OpenPnm(std::move(stream), magic[1], image, error);
    }
    error = "unrecognised input format: expected a BMP, PPM (P6) or PGM (P5) file";
    return nullptr;
}
