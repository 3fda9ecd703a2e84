// Chooses the reader for an input by its first bytes: "BM" for BMP, "P1".."P7" for Netpbm.
#pragma once

#include <memory>
#include <string>

#include "input/image_bands.h"
#include "input/image_source.h"

// Reads the headers of the image in `source`, fills `image` and returns the reader of its rows,
// which reads on from `source` (which must outlive it). On failure returns null with the
// reason in `error`: an empty input, an unknown format, or the format reader's refusal.
std::unique_ptr<ImageBands> OpenImage(ImageSource& source, ImageDescription& image,
                                      std::string& error);
