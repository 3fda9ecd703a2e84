// The library's status word and its codes.
#pragma once

#include <atomic>
#include <cstdint>

#include "quarnel.h"

// Status values (every failure code carries kStatusBase).
constexpr uint16_t kStatusBase = QUARNEL_STATUS_BASE;
constexpr uint16_t kStatusBadDimensions = QUARNEL_STATUS_BAD_DIMENSIONS;
constexpr uint16_t kStatusBadParameter = QUARNEL_STATUS_BAD_PARAMETER;
constexpr uint16_t kStatusBadBitsPerPixel = QUARNEL_STATUS_BAD_BITS_PER_PIXEL;
// Stage codes, ORed into the call's word by WriteJpegStream. They share bits
// (0x90 and 0x50 and 0x70 overlap 0x40 and 0x80), so they are never tested bitwise.
constexpr uint16_t kStageApp0 = QUARNEL_STAGE_APP0;
constexpr uint16_t kStageDht = QUARNEL_STAGE_DHT;
constexpr uint16_t kStageDqt = QUARNEL_STAGE_DQT;
constexpr uint16_t kStageSof0 = QUARNEL_STAGE_SOF0;
constexpr uint16_t kStageScan = QUARNEL_STAGE_SCAN;
// ORed in by a memory stream or a colour fetch when its buffer ends too soon.
constexpr uint16_t kStatusBufferEnd = QUARNEL_STATUS_BUFFER_END;

// The process-wide status word: holds the final status of the most recently
// finished call. Each call works on a word of its own (reached through the
// context and its streams) and publishes it here when it ends, so calls on
// different threads may overlap without sharing state; the word is atomic so
// that overlapping publications are not a data race.
extern std::atomic<uint16_t> EncodeStatus;
static_assert(std::atomic<uint16_t>::is_always_lock_free, "publishing the status must not lock");
