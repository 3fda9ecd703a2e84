/* A program that uses an installed Quarnel: it sizes the stream of a small
 * image with a counting pass, writes it with a writing pass and checks the
 * result. Built against the installed tree with find_package or pkg-config. */
#include <quarnel.h>
#include <stdio.h>
#include <stdlib.h>

#define WIDTH 19
#define HEIGHT 11
#define ROW_STRIDE (((WIDTH * 24 + 31) / 32) * 4)

int main(void) {
    static unsigned char raster[ROW_STRIDE * HEIGHT];
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            unsigned char* pixel = raster + y * ROW_STRIDE + x * 3;
            pixel[0] = (unsigned char)(x * 13);
            pixel[1] = (unsigned char)(y * 23);
            pixel[2] = (unsigned char)(x * y);
        }
    }
    JpegEncodeParams params = {0};
    params.srcData = raster;
    params.srcSize = sizeof raster;
    params.width = WIDTH;
    params.height = HEIGHT;
    params.bitsPerPixel = 24;
    params.quality = 85;
    params.sampling = QUARNEL_SAMPLING_H2V2;
    params.pixelOrder = QUARNEL_PIXEL_ORDER_BGR;

    uint16_t status = Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT);
    if (status != QUARNEL_STATUS_OK) {
        fprintf(stderr, "counting pass failed: 0x%04X\n", status);
        return 1;
    }
    const uint32_t length = params.dstSize;
    unsigned char* stream = malloc(length);
    params.dstData = stream;
    params.dstSize = length;
    status = Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE);
    if (status != QUARNEL_STATUS_OK || params.dstSize != length) {
        fprintf(stderr, "writing pass failed: 0x%04X, %u of %u bytes\n", status, params.dstSize,
                length);
        return 1;
    }
    if (stream[0] != 0xFF || stream[1] != 0xD8 || stream[length - 2] != 0xFF ||
        stream[length - 1] != 0xD9) {
        fprintf(stderr, "the stream does not run from SOI to EOI\n");
        return 1;
    }
    free(stream);
    printf("quarnel %s (%d): %dx%d encoded into %u bytes\n", QUARNEL_VERSION_STRING,
           QUARNEL_VERSION_NUMBER, WIDTH, HEIGHT, length);
    return 0;
}
