// Netpbm input: PPM and PGM, binary (P6, P5) and plain (P3, P2), with any maximum sample value
// from 1 to 65535.
//
// Samples are scaled to 8 bits with rounding (v * 255 / maxval, to the nearest); binary samples
// take one byte when the maximum is below 256 and two, most significant first, otherwise. A
// sample above the maximum is refused, naming its column and row, and numbers may have leading
// zeros. The rows are stored top-down without padding, red first, which is how the encoder
// takes them: they are delivered in bands of 24-bit red-first (PPM) or 8-bit grey (PGM) rows as
// they are read; binary 8-bit samples with maximum 255 are delivered where they lie in the file's
// mapping, a window of rows at a time, or straight from the read buffer when it cannot be mapped.
// Comments ('#' to the end of the line) are allowed between header fields, and between the
// samples of a plain file. Only the first image of a file is read; when another follows, the
// trailing notice says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "input/image_bands.h"
#include "input/input_stream.h"

// Reads the header from `stream`, which stands after the magic number "P" `kind`, and fills
// `image`; returns the reader of the rows, or null with the reason in `error`. A sample above
// the maximum or an input that ends early is reported by the band that meets it; when the
// input's length is known, one too short for the samples is refused here already.
std::unique_ptr<ImageBands> OpenPnm(std::unique_ptr<InputStream> stream, uint8_t kind,
                                    ImageDescription& image, std::string& error);
