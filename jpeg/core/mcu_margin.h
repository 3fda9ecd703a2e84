// The output room one MCU may need.
#pragma once

#include <cstdint>

namespace quarnel {

// The most one block can take of the stream: 518 stuffed bytes (DC 10, AC
// 508, as the block coder's collectors).
inline constexpr uint64_t kBlockMaxBytes = 518;

// At most six blocks, plus the word in hand and one word's store of the
// vector levels' bit writer. With this much room left a whole MCU cannot
// overflow the buffer.
inline constexpr uint64_t kMcuMargin = 6 * kBlockMaxBytes + 64;

}  // namespace quarnel
