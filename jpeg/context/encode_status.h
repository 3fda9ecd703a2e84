// The library's status word and its codes. Every stage ORs its codes into the
// call's word; the public header gives callers the same values under the
// QUARNEL_STATUS_ and QUARNEL_STAGE_ names (public_values.h, beside the
// public header, checks that the two agree).
#pragma once

#include <atomic>
#include <cstdint>

namespace quarnel {

// Status values (every failure code carries kStatusBase).
constexpr uint16_t kStatusBase = 0x2000;
constexpr uint16_t kStatusBadDimensions = 0x2030;
constexpr uint16_t kStatusBadParameter = 0x2F00;
constexpr uint16_t kStatusBadBitsPerPixel = 0x21A0;
// What a band call returns besides a failure.
constexpr uint16_t kStatusOk = 0x0000;
constexpr uint16_t kStatusNeedRows = 0x0001;    // every row given was taken
constexpr uint16_t kStatusNeedOutput = 0x0002;  // the output room is full
// The band interface's refusals of a call (Quarnel_EncodeRows).
constexpr uint16_t kStatusNotStarted = 0x2F01;
constexpr uint16_t kStatusNoBand = 0x2F02;
constexpr uint16_t kStatusNoRows = 0x2F03;
constexpr uint16_t kStatusBadStride = 0x2F04;
constexpr uint16_t kStatusNoOutput = 0x2F05;
// Quarnel_StartEncoderInMemory's refusals of the caller's memory.
constexpr uint16_t kStatusSmallState = 0x2F06;
constexpr uint16_t kStatusMisalignedState = 0x2F07;
// Segments: MCU rows outside the image (Quarnel_StartSegment), segments that
// do not cover the image's MCU rows in order (Quarnel_JoinSegments), a
// segment not finished yet (Quarnel_EndSegment).
constexpr uint16_t kStatusSegmentRange = 0x2F08;
constexpr uint16_t kStatusSegmentOrder = 0x2F09;
constexpr uint16_t kStatusSegmentUnfinished = 0x2F0A;
// Stage codes, ORed into the call's word where a stage of the stream fails. They share bits
// (0x90 and 0x50 and 0x70 overlap 0x40 and 0x80), so they are never tested bitwise.
constexpr uint16_t kStageApp0 = 0x0090;
constexpr uint16_t kStageDht = 0x0040;
constexpr uint16_t kStageDqt = 0x0050;
constexpr uint16_t kStageSof0 = 0x0070;
constexpr uint16_t kStageScan = 0x0080;
// ORed in by a memory stream or a colour fetch when its buffer ends too soon.
constexpr uint16_t kStatusBufferEnd = 0x0005;

// The process-wide status word: holds the final status of the most recently
// finished call. Each call works on a word of its own (reached through the
// context and its streams) and publishes it here when it ends, so calls on
// different threads may overlap without sharing state; the word is atomic so
// that overlapping publications are not a data race.
extern std::atomic<uint16_t> EncodeStatus;
static_assert(std::atomic<uint16_t>::is_always_lock_free, "publishing the status must not lock");

}  // namespace quarnel
