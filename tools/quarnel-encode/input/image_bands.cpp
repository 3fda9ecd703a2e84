/*
 * Checks an image's sides against what a JPEG frame can hold and words the warning for sizes many
 * decoders refuse.
 */
#include "input/image_bands.h"

bool CheckImageSize(uint64_t width, uint64_t height, std::string& error) {
    constexpr uint64_t kMaxSide = 65535;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        error = "image is " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels; width and height must be 1..65535";
        return false;
    }
    return true;
}

std::string DecoderLimitNotice(const ImageDescription& image) {
    // Both sides must fit: 65500x100 gives no notice, while 65501x100 passes CheckImageSize but
    // gets one.
    if (image.width <= kWidelyDecodedSide && image.height <= kWidelyDecodedSide) {
        return {};
    }
    return "the image is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
           " pixels; many decoders refuse a JPEG wider or taller than " +
           std::to_string(kWidelyDecodedSide) + " pixels (JPEG itself allows 65535)";
}
