// Human-readable text for the status codes that Jpeg_EncodeStart returns.
#pragma once

#include <cstdint>
#include <string>

// Names what was wrong for every documented code; other codes are described by their hex value.
std::string DescribeStatus(uint16_t status);
