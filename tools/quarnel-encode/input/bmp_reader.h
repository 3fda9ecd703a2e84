// Windows bitmap (BMP) input.
//
// Accepted: uncompressed (BI_RGB) bitmaps of 1, 4 or 8 bits per pixel with a palette, 16-bit
// 5-5-5, 24-bit and 32-bit bitmaps, and BI_BITFIELDS bitmaps whose masks describe the 16-bit
// 5-5-5 or 5-6-5 layout or the 32-bit 8-8-8 one; with the usual info header or its successors,
// or with the 12-byte OS/2 1.x core header (1, 4, 8 or 24 bits, 3-byte palette entries).
// A bottom-up 24- or 32-bit bitmap's pixel array is already the encoder's raster (rows
// bottom-up, padded to 4 bytes, blue first), and so is a bottom-up 8-bit one whose palette is
// the identity grey ramp (entry i = i, i, i): the image then points into `file` without a copy.
// Otherwise the pixels are copied into a new bottom-up raster in one pass: a top-down bitmap's
// rows are reversed; palette indices become grey levels in an 8-bit raster when every entry of
// the palette is grey (red = green = blue), and their colours in a 24-bit raster otherwise; 16-bit
// pixels become a 24-bit raster, each channel of n bits with value v scaled to
// v * 255 / (2^n - 1) (rounded), so that full intensity stays 255.
//
// Refused, each with a message naming the reason: a pixel whose index lies past its palette's
// entries (naming the pixel), other bit-field layouts, RLE8, RLE4, JPEG and PNG compression,
// and any header field or offset that does not fit the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "input/input_release.h"
#include "input/raster_image.h"

// On success fills `image` and returns true; `file` must outlive `image`. On failure returns
// false with the reason in `error`; nothing outside `file` is ever read.
// `release` (see input_release.h) hears of the file bytes the reader is done with.
bool ReadBmp(std::span<const uint8_t> file, RasterImage& image, std::string& error,
             const ReleaseInput& release = {});
