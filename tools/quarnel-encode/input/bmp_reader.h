// Windows bitmap (BMP) input.
//
// Accepted: uncompressed (BI_RGB) bitmaps of 1, 4 or 8 bits per pixel with a palette, 16-bit
// 5-5-5, 24-bit and 32-bit bitmaps, and BI_BITFIELDS bitmaps whose masks describe the 16-bit
// 5-5-5 or 5-6-5 layout or the 32-bit 8-8-8 one; with the usual info header or its successors,
// or with the 12-byte OS/2 1.x core header (1, 4, 8 or 24 bits, 3-byte palette entries).
//
// A 24- or 32-bit bitmap's rows are already rows the encoder takes (blue first), and so are an
// 8-bit one's whose palette is the identity grey ramp (entry i = i, i, i). A top-down bitmap is
// read front to back with plain reads, a band of rows at a time. A bottom-up one has its top row
// last: it is taken from the input's mapping and walked from its end a window of rows at a time,
// its bands pointing into the mapping with a negative stride when its rows need no conversion.
// From a pipe, which cannot be mapped, its pixels are first kept in the source's spool (an
// unnamed temporary file, for the tool) and walked there the same way.
// Palette indices become grey levels in 8-bit rows when every entry of the palette is grey
// (red = green = blue), and their colours in 24-bit rows otherwise; 16-bit pixels become 24-bit
// rows, each channel of n bits with value v scaled to v * 255 / (2^n - 1) (rounded), so that
// full intensity stays 255.
//
// Refused, each with a message naming the reason: a pixel whose index lies past its palette's
// entries (naming the pixel), other bit-field layouts, RLE8, RLE4, JPEG and PNG compression,
// and any header field or offset that does not fit the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "input/image_bands.h"
#include "input/input_stream.h"

// Reads the headers and palette from `stream`, which stands after the magic number "BM", and
// fills `image`; returns the reader of the rows, or null with the reason in `error`. When the
// input's length is known, pixels it cannot hold are refused here; otherwise the band that
// meets the end says so. Nothing outside the input's bytes is ever read.
std::unique_ptr<ImageBands> OpenBmp(std::unique_ptr<InputStream> stream, ImageDescription& image,
                                    std::string& error);
