// The values of a request's mode and pixel order fields, as the caller sets
// them. The public header names the same values QUARNEL_MODE_* and
// QUARNEL_PIXEL_ORDER_* (public_values.h, beside the public header, checks
// that the two agree).
#pragma once

#include <cstdint>

namespace quarnel {

constexpr uint8_t kModeCount = 0;       // counting pass: report the length, store nothing
constexpr uint8_t kModeWrite = 1;       // writing pass: store the stream
constexpr uint8_t kPixelOrderBgr = 1;   // blue first; any other value is red first

}  // namespace quarnel
