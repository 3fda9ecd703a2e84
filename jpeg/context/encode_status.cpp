/*
 * Defines the process-wide status word, which starts at kStatusBase, not kStatusOk.
 */
#include "context/encode_status.h"

namespace quarnel {

std::atomic<uint16_t> EncodeStatus{kStatusBase};

}  // namespace quarnel
