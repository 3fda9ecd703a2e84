// The fourth byte of 32-bit BMP pixels. In the files users have it is either unused (all 0,
// as the original format defines it), an opaque alpha channel (all 255), or a real alpha
// channel: then a picture can lie in it (a mask, transparent text) that a JPEG, which has no
// alpha, cannot keep. The watch looks at every band's fourth bytes as they pass, so that the
// user hears once per file that the alpha channel is not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class AlphaWatch {
public:
    // `watching`: the pixels have four bytes; otherwise the watch sees nothing.
    explicit AlphaWatch(bool watching) : watching_(watching) {}

    // Looks at `rows` rows of `width` 4-byte pixels, `stride` bytes apart from `top`, until
    // the answer is known (a fourth byte other than 0 and one other than 255 have been seen).
    void Look(const uint8_t* top, ptrdiff_t stride, uint32_t rows, uint32_t width) {
        for (uint32_t row = 0; watching_ && row < rows; ++row) {
            const uint8_t* pixel = top + static_cast<ptrdiff_t>(row) * stride;
            uint8_t any = 0;
            uint8_t all = 0xFF;
            for (uint32_t x = 0; x < width; ++x) {
                any |= pixel[4 * size_t{x} + 3];
                all &= pixel[4 * size_t{x} + 3];
            }
            any_ |= any;
            all_ &= all;
            watching_ = !HoldsAlpha();
        }
    }

    // After the last band: the notice when the fourth bytes were neither all 0 nor all 255.
    std::string Notice() const {
        return HoldsAlpha()
                   ? "the alpha channel is not kept: the JPEG holds the colour channels only"
                   : std::string();
    }

private:
    bool HoldsAlpha() const { return any_ != 0 && all_ != 0xFF; }

    bool watching_;
    uint8_t any_ = 0;     // every fourth byte seen, ORed
    uint8_t all_ = 0xFF;  // every fourth byte seen, ANDed
};
