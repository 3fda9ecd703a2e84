#include "input/image_reader.h"

#include "input/bmp_reader.h"
#include "input/pnm_reader.h"

bool ReadImage(std::span<const uint8_t> file, RasterImage& image, std::string& error,
               const ReleaseInput& release) {
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
        return ReadBmp(file, image, error, release);
    }
    if (file.size() >= 2 && file[0] == 'P' && file[1] >= '1' && file[1] <= '7') {
        return ReadPnm(file, image, error, release);
    }
    error = "unrecognised input format: expected a BMP, PPM (P6) or PGM (P5) file";
    return false;
}
