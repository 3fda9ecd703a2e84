// The public header promises callers the values the stages work with: its
// status, stage and sampling names must equal the library's own constants,
// which the layers below api/ use without knowing the public header.
#pragma once

#include "context/encode_status.h"
#include "context/request_codes.h"
#include "context/sampling_mode.h"
#include "quarnel.h"

namespace quarnel {

// Each public macro is compared with the library's constant while compiling, so a value changed on
// one side only stops the build, and nothing is left at run time. This lets the entry points
// return internal statuses and pass on a caller's mode and sampling without a translation table.
static_assert(QUARNEL_STATUS_BASE == kStatusBase);
static_assert(QUARNEL_STATUS_BAD_DIMENSIONS == kStatusBadDimensions);
static_assert(QUARNEL_STATUS_BAD_PARAMETER == kStatusBadParameter);
static_assert(QUARNEL_STATUS_BAD_BITS_PER_PIXEL == kStatusBadBitsPerPixel);
static_assert(QUARNEL_STATUS_OK == kStatusOk);
static_assert(QUARNEL_STATUS_NEED_ROWS == kStatusNeedRows);
static_assert(QUARNEL_STATUS_NEED_OUTPUT == kStatusNeedOutput);
static_assert(QUARNEL_MODE_COUNT == kModeCount);
static_assert(QUARNEL_MODE_WRITE == kModeWrite);
// Only the blue-first value needs checking, since any other pixelOrder means red-first.
static_assert(QUARNEL_PIXEL_ORDER_BGR == kPixelOrderBgr);
static_assert(QUARNEL_STATUS_NOT_STARTED == kStatusNotStarted);
static_assert(QUARNEL_STATUS_NO_BAND == kStatusNoBand);
static_assert(QUARNEL_STATUS_NO_ROWS == kStatusNoRows);
static_assert(QUARNEL_STATUS_BAD_STRIDE == kStatusBadStride);
static_assert(QUARNEL_STATUS_NO_OUTPUT == kStatusNoOutput);
static_assert(QUARNEL_STATUS_SMALL_STATE == kStatusSmallState);
static_assert(QUARNEL_STATUS_MISALIGNED_STATE == kStatusMisalignedState);
static_assert(QUARNEL_STATUS_SEGMENT_RANGE == kStatusSegmentRange);
static_assert(QUARNEL_STATUS_SEGMENT_ORDER == kStatusSegmentOrder);
static_assert(QUARNEL_STATUS_SEGMENT_UNFINISHED == kStatusSegmentUnfinished);
// Stage codes are ORed into the base, so their bits matter: 0x2000 | 0x0080 | 0x0005 is 0x2085,
// the public scan code.
static_assert(QUARNEL_STAGE_APP0 == kStageApp0);
static_assert(QUARNEL_STAGE_DHT == kStageDht);
static_assert(QUARNEL_STAGE_DQT == kStageDqt);
static_assert(QUARNEL_STAGE_SOF0 == kStageSof0);
static_assert(QUARNEL_STAGE_SCAN == kStageScan);
static_assert(QUARNEL_STATUS_BUFFER_END == kStatusBufferEnd);

// The sampling byte is copied unchanged into BandImage, so swapped values would select another
// chroma layout without an error.
static_assert(QUARNEL_SAMPLING_H2V2 == kSamplingH2V2);
static_assert(QUARNEL_SAMPLING_H2V1 == kSamplingH2V1);
static_assert(QUARNEL_SAMPLING_H1V1 == kSamplingH1V1);

}  // namespace quarnel
