// The pixel fetch functions, one per raster format. Each fills the McuBuffer
// with the blocks of MCU number mcuIndex, repeating the last image column and
// row into the parts of an edge MCU that lie outside the image, and returns 1,
// or 0 when the raster ends before the MCU's pixels.
#pragma once

#include "context/encoder_context.h"

namespace quarnel {

// 8-bit grey: writes block 0 itself, whole lines of the raster window at a time.
int FetchMcuGrey8(EncoderContext* context, McuBuffer* mcu);

// 16-bit 5-5-5 (bit 15 ignored), little-endian: red in bits 0-4 / blue in bits 0-4.
int FetchMcuRgb16(EncoderContext* context, McuBuffer* mcu);
int FetchMcuBgr16(EncoderContext* context, McuBuffer* mcu);
// 24-bit: R, G, B / B, G, R bytes.
int FetchMcuRgb24(EncoderContext* context, McuBuffer* mcu);
int FetchMcuBgr24(EncoderContext* context, McuBuffer* mcu);
// 32-bit: R, G, B, unused / B, G, R, unused bytes.
int FetchMcuRgb32(EncoderContext* context, McuBuffer* mcu);
int FetchMcuBgr32(EncoderContext* context, McuBuffer* mcu);

}  // namespace quarnel
