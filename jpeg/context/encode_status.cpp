#include "context/encode_status.h"

std::atomic<uint16_t> EncodeStatus{kStatusBase};
