/* Reads a binary PPM (P6) or PGM (P5) image with a maximum sample value of 255
 * from standard input and writes it as a JPEG to standard output, encoded by
 * THREADS POSIX threads at once (the first argument, 4 if none): each thread
 * encodes a segment, a run of MCU rows, with an encoder of its own, and the
 * segments are joined into the stream one encoder would write, byte for byte.
 * Exit code 0 on success, 1 on an input it cannot read or an output it cannot
 * write, 2 on a bad argument. */
#include <pthread.h>
#include <quarnel.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kMaxThreads = 64 };

/* One thread's work: MCU rows [first, first + count) of the image at
 * `pixels`, top-down rows of `rowBytes` bytes, into `bytes`. */
typedef struct Work {
    const QuarnelImage* image;
    const unsigned char* pixels;
    size_t rowBytes;
    uint32_t first;
    uint32_t count;
    unsigned char* bytes;
    size_t room;
    QuarnelSegment segment;
    uint16_t status;
} Work;

/* A thread: the segment's rows in one band, from the MCU row above its first
 * (which gives it its DC predictors), into room that holds any segment. */
static void* EncodeSegment(void* argument) {
    Work* work = (Work*)argument;
    QuarnelEncoder* encoder = (QuarnelEncoder*)malloc(sizeof(QuarnelEncoder));
    if (encoder == NULL) {
        work->status = QUARNEL_STATUS_BAD_PARAMETER;
        return NULL;
    }
    const uint32_t height = Quarnel_McuRowHeight(work->image);
    const uint32_t firstRow = work->first == 0 ? 0 : (work->first - 1) * height;
    uint32_t endRow = (work->first + work->count) * height;
    if (endRow > work->image->height) endRow = work->image->height;
    work->status = Quarnel_StartSegment(encoder, work->image, work->first, work->count, 0);
    if (work->status == QUARNEL_STATUS_OK) {
        QuarnelBand band;
        memset(&band, 0, sizeof band);
        band.rows = work->pixels + (size_t)firstRow * work->rowBytes;
        band.stride = (ptrdiff_t)work->rowBytes;
        band.rowCount = endRow - firstRow;
        band.output = work->bytes;
        band.outputSize = work->room;
        work->status = Quarnel_EncodeRows(encoder, &band);
        if (work->status == QUARNEL_STATUS_OK) {
            work->status = Quarnel_EndSegment(encoder, &work->segment);
            work->segment.data = work->bytes;
            work->segment.size = band.produced;
        }
    }
    free(encoder);
    return NULL;
}

/* A header number after whitespace and '#' comments, and the one whitespace
 * character after it; -1 if there is none. */
static long ReadNumber(FILE* input) {
    int c = getc(input);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#') {
        if (c == '#') {
            while (c != '\n' && c != EOF) c = getc(input);
        } else {
            c = getc(input);
        }
    }
    long value = -1;
    while (c >= '0' && c <= '9' && value < 65536) {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
        c = getc(input);
    }
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' ? value : -1;
}

/* Reads the header and the pixels. Returns the pixels, or NULL after saying
 * what is wrong. */
static unsigned char* ReadImage(FILE* input, QuarnelImage* image, size_t* rowBytes) {
    const int p = getc(input);
    const int kind = getc(input);
    const long width = ReadNumber(input);
    const long height = ReadNumber(input);
    const long maxValue = ReadNumber(input);
    if (p != 'P' || (kind != '6' && kind != '5') || width < 1 || width > 65535 || height < 1 ||
        height > 65535 || maxValue != 255) {
        fprintf(stderr, "encode_threads: standard input is no binary PPM or PGM of 8-bit samples\n");
        return NULL;
    }
    memset(image, 0, sizeof *image);
    image->width = (uint32_t)width;
    image->height = (uint32_t)height;
    image->bitsPerPixel = kind == '6' ? 24 : 8;
    image->quality = 85;
    image->sampling = QUARNEL_SAMPLING_H2V2;
    image->pixelOrder = QUARNEL_PIXEL_ORDER_RGB;
    image->mode = QUARNEL_MODE_WRITE;
    *rowBytes = (size_t)width * (image->bitsPerPixel / 8);
    unsigned char* pixels = (unsigned char*)malloc(*rowBytes * (size_t)height);
    if (pixels == NULL || fread(pixels, *rowBytes, (size_t)height, input) != (size_t)height) {
        fprintf(stderr, "encode_threads: the pixels end before the image's last row\n");
        free(pixels);
        return NULL;
    }
    return pixels;
}

int main(int argc, char** argv) {
    const int threads = argc > 1 ? atoi(argv[1]) : 4;
    if (threads < 1 || threads > kMaxThreads) {
        fprintf(stderr, "encode_threads: THREADS must be 1 to %d\n", kMaxThreads);
        return 2;
    }
    QuarnelImage image;
    size_t rowBytes = 0;
    unsigned char* pixels = ReadImage(stdin, &image, &rowBytes);
    if (pixels == NULL) return 1;

    /* Each segment gets its share of the image's largest stream. */
    const uint32_t mcuRows = Quarnel_McuRowCount(&image);
    const uint32_t count = (uint32_t)threads < mcuRows ? (uint32_t)threads : mcuRows;
    const uint64_t largest = Quarnel_MaxStreamSize(&image);
    Work work[kMaxThreads];
    pthread_t thread[kMaxThreads];
    int failed = 0;
    for (uint32_t t = 0; t < count; ++t) {
        memset(&work[t], 0, sizeof work[t]);
        work[t].image = &image;
        work[t].pixels = pixels;
        work[t].rowBytes = rowBytes;
        work[t].first = (uint32_t)((uint64_t)mcuRows * t / count);
        work[t].count = (uint32_t)((uint64_t)mcuRows * (t + 1) / count) - work[t].first;
        work[t].room = (size_t)(largest * work[t].count / mcuRows + 1);
        work[t].bytes = (unsigned char*)malloc(work[t].room);
        if (work[t].bytes == NULL || pthread_create(&thread[t], NULL, EncodeSegment, &work[t]) != 0) {
            fprintf(stderr, "encode_threads: cannot start thread %u\n", (unsigned)t);
            return 1;
        }
    }
    QuarnelSegment segments[kMaxThreads];
    for (uint32_t t = 0; t < count; ++t) {
        pthread_join(thread[t], NULL);
        if (work[t].status != QUARNEL_STATUS_OK) {
            fprintf(stderr, "encode_threads: segment %u failed: %s\n", (unsigned)t,
                    Quarnel_StatusText(work[t].status));
            failed = 1;
        }
        segments[t] = work[t].segment;
    }

    unsigned char* stream = (unsigned char*)malloc((size_t)largest);
    uint64_t length = 0;
    if (!failed && stream != NULL) {
        const uint16_t status =
            Quarnel_JoinSegments(&image, segments, count, stream, (size_t)largest, &length);
        if (status != QUARNEL_STATUS_OK) {
            fprintf(stderr, "encode_threads: the join failed: %s\n", Quarnel_StatusText(status));
            failed = 1;
        } else if (fwrite(stream, 1, (size_t)length, stdout) != length || fflush(stdout) != 0) {
            fprintf(stderr, "encode_threads: cannot write the JPEG to standard output\n");
            failed = 1;
        }
    }
    for (uint32_t t = 0; t < count; ++t) free(work[t].bytes);
    free(stream);
    free(pixels);
    return failed || stream == NULL;
}
