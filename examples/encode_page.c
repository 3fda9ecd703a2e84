/* Encodes a 24-bit colour raster with Quarnel and writes it to a JPEG file.
 * Builds as C and as C++. */
#include <quarnel.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* What a status code of Jpeg_EncodeStart means. */
static const char* StatusText(uint16_t status) {
    switch (status) {
        case QUARNEL_STATUS_OK: return "success";
        case QUARNEL_STATUS_BAD_DIMENSIONS: return "width or height is 0 or above 65535";
        case QUARNEL_STATUS_BAD_PARAMETER: return "quality, sampling or mode out of range";
        case QUARNEL_STATUS_BAD_BITS_PER_PIXEL: return "bitsPerPixel is not 8, 16, 24 or 32";
        case QUARNEL_STATUS_SOI_EOI_BUFFER_END: return "no room for SOI or EOI";
        case QUARNEL_STATUS_APP0_BUFFER_END: return "the output ended inside APP0";
        case QUARNEL_STATUS_DHT_BUFFER_END: return "the output ended inside DHT";
        case QUARNEL_STATUS_DQT_BUFFER_END: return "the output ended inside DQT";
        case QUARNEL_STATUS_SOF0_BUFFER_END: return "the output ended inside SOF0";
        case QUARNEL_STATUS_SCAN_BUFFER_END: return "the output or the raster ended in the scan";
        case QUARNEL_STATUS_SCAN_FAILED: return "the output or a grey raster ended in the scan";
        default: return "unknown status";
    }
}

/* Encodes a bottom-up 24-bit BGR raster. Returns the JPEG stream (free it) and
 * its length in *jpegSize, or NULL after printing why the encode failed. */
static unsigned char* EncodePage(const void* raster, uint32_t rasterSize, uint32_t width,
                                 uint32_t height, uint32_t* jpegSize) {
    JpegEncodeParams params;
    memset(&params, 0, sizeof params); /* every field not set below is 0 */
    params.srcData = raster;
    params.srcSize = rasterSize; /* bytes readable at srcData */
    params.width = width;
    params.height = height;
    params.bitsPerPixel = 24;
    params.quality = 85;
    params.sampling = QUARNEL_SAMPLING_H2V2; /* 4:2:0 */
    params.pixelOrder = QUARNEL_PIXEL_ORDER_BGR;

    /* Counting pass: dstSize receives the exact length of the stream. */
    uint16_t status = Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT);
    if (status != QUARNEL_STATUS_OK) {
        fprintf(stderr, "counting failed: 0x%04X, %s\n", (unsigned)status, StatusText(status));
        return NULL;
    }
    unsigned char* jpeg = (unsigned char*)malloc(params.dstSize);
    if (jpeg == NULL) {
        fprintf(stderr, "no memory for %u bytes\n", (unsigned)params.dstSize);
        return NULL;
    }
    /* Writing pass into a buffer of the counted length (dstSize holds it). */
    params.dstData = jpeg;
    status = Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE);
    if (status != QUARNEL_STATUS_OK) {
        fprintf(stderr, "writing failed: 0x%04X, %s\n", (unsigned)status, StatusText(status));
        free(jpeg);
        return NULL;
    }
    *jpegSize = params.dstSize; /* exactly the counted length */
    return jpeg;
}

enum { kWidth = 320, kHeight = 200, kRowStride = ((kWidth * 24 + 31) / 32) * 4 };

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "gradient.jpg";

    /* A gradient. Rows are padded to a multiple of 4 bytes; the first row in
     * memory is the bottom row of the picture. */
    static unsigned char raster[kRowStride * kHeight];
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* pixel = raster + y * kRowStride + x * 3;
            pixel[0] = (unsigned char)(255 * y / kHeight); /* blue */
            pixel[1] = 128;                                /* green */
            pixel[2] = (unsigned char)(255 * x / kWidth);  /* red */
        }
    }

    uint32_t jpegSize = 0;
    unsigned char* jpeg = EncodePage(raster, sizeof raster, kWidth, kHeight, &jpegSize);
    if (jpeg == NULL) {
        return 1;
    }
    FILE* file = fopen(path, "wb");
    const int written = file != NULL && fwrite(jpeg, 1, jpegSize, file) == jpegSize;
    const int closed = file != NULL && fclose(file) == 0;
    free(jpeg);
    if (!written || !closed) {
        fprintf(stderr, "%s: cannot write the JPEG\n", path);
        return 1;
    }
    printf("%s: %u bytes, quarnel %s\n", path, (unsigned)jpegSize, QUARNEL_VERSION_STRING);
    return 0;
}
