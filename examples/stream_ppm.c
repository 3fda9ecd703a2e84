/* Reads a binary PPM (P6) or PGM (P5) image with a maximum sample value of 255
 * from standard input and writes it as a JPEG to standard output, encoding it
 * in bands of rows as they are read, through a small output buffer: memory
 * stays the same at any image size. Exit code 0 on success, 1 on an input it
 * cannot read or an output it cannot write. */
#include <quarnel.h>
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

enum {
    kBandRows = 16,           /* rows read and handed over at a time */
    kOutputBytes = 4096,      /* the JPEG leaves in pieces of this size */
    kMaxRowBytes = 65535 * 3  /* the widest row the encoder takes, 65535 RGB pixels */
};

/* The encoder's state (QUARNEL_ENCODER_SIZE, about 4 MiB) is static: far too
 * large for the stack, and the library allocates nothing. The band buffer is
 * sized for the widest image; only the pages a narrower one uses are touched. */
static QuarnelEncoder encoder;
static unsigned char rowBuffer[kBandRows * kMaxRowBytes];
static unsigned char outputBuffer[kOutputBytes];

/* A header number: whitespace and '#' comments before it, whitespace after it
 * (for the maximum value, that one character ends the header). Returns the
 * number, or -1 if there is none or it is above 65535. */
static long ReadHeaderNumber(FILE* input) {
    int c = getc(input);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#') {
        if (c == '#') {
            while (c != '\n' && c != EOF) c = getc(input);
        } else {
            c = getc(input);
        }
    }
    if (c < '0' || c > '9') return -1;
    long value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        if (value > 65535) return -1;
        c = getc(input);
    }
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' ? value : -1;
}

/* Reads the header into `image`: P6 gives 24-bit RGB rows, P5 8-bit grey ones.
 * Returns 0, or 1 after saying what is wrong. */
static int ReadHeader(FILE* input, QuarnelImage* image) {
    const int p = getc(input);
    const int kind = getc(input);
    if (p != 'P' || (kind != '6' && kind != '5')) {
        fprintf(stderr, "stream_ppm: standard input is not a binary PPM (P6) or PGM (P5)\n");
        return 1;
    }
    const long width = ReadHeaderNumber(input);
    const long height = ReadHeaderNumber(input);
    const long maxValue = ReadHeaderNumber(input);
    if (width < 1 || height < 1) {
        fprintf(stderr, "stream_ppm: the header has no width and height of 1 to 65535\n");
        return 1;
    }
    if (maxValue != 255) {
        fprintf(stderr, "stream_ppm: the maximum sample value is not 255\n");
        return 1;
    }
    memset(image, 0, sizeof *image);
    image->width = (uint32_t)width;
    image->height = (uint32_t)height;
    image->bitsPerPixel = kind == '6' ? 24 : 8;
    image->quality = 85;
    image->sampling = QUARNEL_SAMPLING_H2V2;
    image->pixelOrder = QUARNEL_PIXEL_ORDER_RGB;
    image->mode = QUARNEL_MODE_WRITE;
    return 0;
}

/* Writes the bytes the encoder stored since the output buffer was last empty.
 * Returns 0, or 1 after saying that standard output failed. */
static int FlushOutput(const QuarnelBand* band) {
    const size_t stored = (size_t)((const unsigned char*)band->output - outputBuffer);
    if (fwrite(outputBuffer, 1, stored, stdout) != stored) {
        fprintf(stderr, "stream_ppm: cannot write the JPEG to standard output\n");
        return 1;
    }
    return 0;
}

/* Encodes the pixels that follow the header: hands the encoder a band of rows
 * whenever it has taken every row, and empties the output buffer whenever it
 * is full. Returns 0, or 1 after saying what failed. */
static int EncodeStream(FILE* input, const QuarnelImage* image) {
    uint16_t status = Quarnel_StartEncoder(&encoder, image);
    if (status != QUARNEL_STATUS_OK) {
        fprintf(stderr, "stream_ppm: the encoder refused the image: 0x%04X\n", (unsigned)status);
        return 1;
    }
    const size_t rowBytes = (size_t)image->width * (image->bitsPerPixel / 8);
    QuarnelBand band;
    memset(&band, 0, sizeof band);
    band.stride = (ptrdiff_t)rowBytes; /* the file's rows: top-down, unpadded */
    band.output = outputBuffer;
    band.outputSize = sizeof outputBuffer;
    uint32_t rowsRead = 0;
    for (;;) {
        status = Quarnel_EncodeRows(&encoder, &band);
        if (status == QUARNEL_STATUS_OK) {
            return FlushOutput(&band); /* the last, partly filled buffer */
        } else if (status == QUARNEL_STATUS_NEED_OUTPUT) {
            if (FlushOutput(&band) != 0) return 1;
            band.output = outputBuffer;
            band.outputSize = sizeof outputBuffer;
        } else if (status == QUARNEL_STATUS_NEED_ROWS && rowsRead < image->height) {
            uint32_t count = image->height - rowsRead;
            if (count > kBandRows) count = kBandRows;
            const size_t rowsGot = fread(rowBuffer, rowBytes, count, input);
            if (rowsGot != count) {
                fprintf(stderr, "stream_ppm: the pixels end after %u of %u rows\n",
                        (unsigned)(rowsRead + rowsGot), (unsigned)image->height);
                return 1;
            }
            band.rows = rowBuffer;
            band.rowCount = count;
            rowsRead += count;
        } else {
            fprintf(stderr, "stream_ppm: encoding failed: 0x%04X\n", (unsigned)status);
            return 1;
        }
    }
}

int main(void) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QuarnelImage image;
    if (ReadHeader(stdin, &image) != 0 || EncodeStream(stdin, &image) != 0) {
        return 1;
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "stream_ppm: cannot write the JPEG to standard output\n");
        return 1;
    }
    return 0;
}
