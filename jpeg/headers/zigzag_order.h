#pragma once

#include <cstdint>

// Entry k is the natural (row-major) index of the coefficient at zigzag
// position k: the zigzag sequence of ITU T.81 Figure A.6.
extern const int32_t ZigzagOrder[64];
