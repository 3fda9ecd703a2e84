/*
 * quarnel.h - the public interface of the Quarnel JPEG encoding library.
 *
 * Quarnel compresses one uncompressed raster held in memory into a baseline
 * sequential DCT JPEG stream (ITU T.81, Huffman coded, 8-bit samples) in a
 * JFIF 1.01 wrapper: SOI, APP0, DHT, DQT, SOF0, SOS, one entropy-coded
 * segment, EOI. The raster is stored bottom-up (the first row in memory is
 * the bottom row of the image), each row padded to a multiple of 4 bytes,
 * with 8-bit grey, 16-bit 5-5-5, 24-bit or 32-bit pixels.
 *
 * One call of Jpeg_EncodeStart either writes the stream into the caller's
 * buffer (writing pass) or computes its exact length without storing
 * anything (counting pass), so a caller can size the buffer with the first
 * and fill it with the second. The band interface below (Quarnel_StartEncoder,
 * Quarnel_EncodeRows; not exported by Quarnel.dll) writes the same stream
 * from rows in any order and stride, given a band at a time, into output
 * buffers of any size. The library allocates no memory and starts no threads.
 */
#ifndef QUARNEL_H
#define QUARNEL_H

/*
 * The version of the library this header belongs to. These lines are the one
 * place that holds it: the build reads them for the shared library's soname,
 * the CMake and pkg-config package files and the Windows version resources.
 */
#define QUARNEL_VERSION_MAJOR 1
#define QUARNEL_VERSION_MINOR 0
#define QUARNEL_VERSION_PATCH 0
#define QUARNEL_VERSION_STRING "1.0.0" /* the three numbers above; the build checks it */
/* One number that grows with every release: 10000 * major + 100 * minor + patch. */
#define QUARNEL_VERSION_NUMBER \
    (QUARNEL_VERSION_MAJOR * 10000 + QUARNEL_VERSION_MINOR * 100 + QUARNEL_VERSION_PATCH)

/* The Windows resource compiler reads this header for the version alone. */
#ifndef RC_INVOKED

#include <stddef.h>
#include <stdint.h>

/* QUARNEL_STATIC: the program links the static library (no DLL import). */
#if defined(_WIN32)
#  if defined(QUARNEL_BUILDING) || defined(QUARNEL_STATIC)
#    define QUARNEL_API
#  else
#    define QUARNEL_API __declspec(dllimport)
#  endif
#else
#  define QUARNEL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Values of the mode argument of Jpeg_EncodeStart. */
#define QUARNEL_MODE_COUNT 0 /* counting pass: report the length, store nothing */
#define QUARNEL_MODE_WRITE 1 /* writing pass: store the stream into dstData */

/* Values of JpegEncodeParams.sampling (chroma sampling of colour images). */
#define QUARNEL_SAMPLING_H2V2 0 /* 4:2:0 */
#define QUARNEL_SAMPLING_H2V1 1 /* 4:2:2 */
#define QUARNEL_SAMPLING_H1V1 2 /* 4:4:4 */

/* JpegEncodeParams.pixelOrder: 1 means blue-first pixels, any other value red-first. */
#define QUARNEL_PIXEL_ORDER_BGR 1
#define QUARNEL_PIXEL_ORDER_RGB 0

/* Status codes. Every failure has QUARNEL_STATUS_BASE set; success is 0. */
#define QUARNEL_STATUS_OK 0x0000
#define QUARNEL_STATUS_BASE 0x2000               /* no failure so far */
#define QUARNEL_STATUS_BAD_DIMENSIONS 0x2030     /* width or height is 0 (or above 65535) */
#define QUARNEL_STATUS_BAD_PARAMETER 0x2F00      /* quality, sampling or mode out of range */
#define QUARNEL_STATUS_BAD_BITS_PER_PIXEL 0x21A0 /* bitsPerPixel not 8, 16, 24 or 32 */
/* Stage codes, ORed into the base when a stage fails. */
#define QUARNEL_STAGE_APP0 0x0090
#define QUARNEL_STAGE_DHT 0x0040
#define QUARNEL_STAGE_DQT 0x0050
#define QUARNEL_STAGE_SOF0 0x0070
#define QUARNEL_STAGE_SCAN 0x0080
/* ORed in when a buffer runs out: the output is full or the raster too short. */
#define QUARNEL_STATUS_BUFFER_END 0x0005

/*
 * The codes a failed pass returns: the base, the code of the stage that failed
 * and, when a buffer ran out, QUARNEL_STATUS_BUFFER_END, ORed together. A pass
 * stops at its first failing stage, so these are all the codes it can return.
 */
#define QUARNEL_STATUS_SOI_EOI_BUFFER_END 0x2005 /* no room for SOI or for EOI */
#define QUARNEL_STATUS_APP0_BUFFER_END 0x2095    /* the output ended inside APP0 */
#define QUARNEL_STATUS_DHT_BUFFER_END 0x2045     /* the output ended inside DHT */
#define QUARNEL_STATUS_DQT_BUFFER_END 0x2055     /* the output ended inside DQT */
#define QUARNEL_STATUS_SOF0_BUFFER_END 0x2075    /* the output ended inside SOF0 */
/* The output ended in the SOS header or at the final pad byte, or the raster
 * is shorter than the image needs (colour images, and most grey ones). */
#define QUARNEL_STATUS_SCAN_BUFFER_END 0x2085
/* The output filled up inside the scan data, or a grey raster ends before one
 * of its rows begins. */
#define QUARNEL_STATUS_SCAN_FAILED 0x2080

/*
 * The caller's parameter block. Its byte layout is fixed (little-endian,
 * natural alignment, 48 bytes); the library reads nothing after pixelOrder
 * and writes no field but dstSize.
 */
typedef struct JpegEncodeParams {
    const void* srcData;  /* offset 0: first byte of the bottom-up raster */
    uint32_t srcSize;     /* offset 8: bytes readable at srcData */
    uint32_t alignment;   /* offset 12: not read */
    void* dstData;        /* offset 16: output buffer (writing pass only) */
    uint32_t dstSize;     /* offset 24: in: capacity (writing pass); out: stream length */
    uint32_t width;       /* offset 28: pixels, 1..65535 */
    uint32_t height;      /* offset 32: pixels, 1..65535 */
    uint32_t reserved;    /* offset 36: never read */
    uint16_t bitsPerPixel; /* offset 40: 8, 16, 24 or 32 */
    uint8_t quality;      /* offset 42: 1..100 */
    uint8_t sampling;     /* offset 43: QUARNEL_SAMPLING_* */
    uint8_t pixelOrder;   /* offset 44: 1 = blue-first, other = red-first; ignored for 8 bits */
    uint8_t padding[3];   /* offset 45: not read */
} JpegEncodeParams;

#ifdef __cplusplus
#  define QUARNEL_STATIC_ASSERT static_assert
#else
#  define QUARNEL_STATIC_ASSERT _Static_assert
#endif
QUARNEL_STATIC_ASSERT(sizeof(void*) == 8, "Quarnel is built for 64-bit targets only");
QUARNEL_STATIC_ASSERT(offsetof(JpegEncodeParams, srcData) == 0, "srcData at offset 0");
QUARNEL_STATIC_ASSERT(offsetof(JpegEncodeParams, srcSize) == 8, "srcSize at offset 8");
QUARNEL_STATIC_ASSERT(offsetof(JpegEncodeParams, dstData) == 16, "dstData at offset 16");
QUARNEL_STATIC_ASSERT(offsetof(JpegEncodeParams, dstSize) == 24, "dstSize at offset 24");
QUARNEL_STATIC_ASSERT(offsetof(JpegEncodeParams, width) == 28, "width at offset 28");
QUARNEL_STATIC_ASSERT(offsetof(JpegEncodeParams, height) == 32, "height at offset 32");
QUARNEL_STATIC_ASSERT(offsetof(JpegEncodeParams, reserved) == 36, "reserved at offset 36");
QUARNEL_STATIC_ASSERT(offsetof(JpegEncodeParams, bitsPerPixel) == 40, "bitsPerPixel at offset 40");
QUARNEL_STATIC_ASSERT(offsetof(JpegEncodeParams, quality) == 42, "quality at offset 42");
QUARNEL_STATIC_ASSERT(offsetof(JpegEncodeParams, sampling) == 43, "sampling at offset 43");
QUARNEL_STATIC_ASSERT(offsetof(JpegEncodeParams, pixelOrder) == 44, "pixelOrder at offset 44");
QUARNEL_STATIC_ASSERT(sizeof(JpegEncodeParams) == 48, "the parameter block is 48 bytes");
QUARNEL_STATIC_ASSERT(QUARNEL_STATUS_SOI_EOI_BUFFER_END ==
                          (QUARNEL_STATUS_BASE | QUARNEL_STATUS_BUFFER_END),
                      "SOI or EOI without room");
QUARNEL_STATIC_ASSERT(QUARNEL_STATUS_APP0_BUFFER_END ==
                          (QUARNEL_STATUS_BASE | QUARNEL_STAGE_APP0 | QUARNEL_STATUS_BUFFER_END),
                      "APP0 without room");
QUARNEL_STATIC_ASSERT(QUARNEL_STATUS_DHT_BUFFER_END ==
                          (QUARNEL_STATUS_BASE | QUARNEL_STAGE_DHT | QUARNEL_STATUS_BUFFER_END),
                      "DHT without room");
QUARNEL_STATIC_ASSERT(QUARNEL_STATUS_DQT_BUFFER_END ==
                          (QUARNEL_STATUS_BASE | QUARNEL_STAGE_DQT | QUARNEL_STATUS_BUFFER_END),
                      "DQT without room");
QUARNEL_STATIC_ASSERT(QUARNEL_STATUS_SOF0_BUFFER_END ==
                          (QUARNEL_STATUS_BASE | QUARNEL_STAGE_SOF0 | QUARNEL_STATUS_BUFFER_END),
                      "SOF0 without room");
QUARNEL_STATIC_ASSERT(QUARNEL_STATUS_SCAN_BUFFER_END ==
                          (QUARNEL_STATUS_BASE | QUARNEL_STAGE_SCAN | QUARNEL_STATUS_BUFFER_END),
                      "scan without room");
QUARNEL_STATIC_ASSERT(QUARNEL_STATUS_SCAN_FAILED == (QUARNEL_STATUS_BASE | QUARNEL_STAGE_SCAN),
                      "scan failed");

/*
 * Encodes the raster described by params.
 * mode QUARNEL_MODE_COUNT: sets params->dstSize to the exact stream length;
 *   dstData and the incoming dstSize are not read. A stream longer than
 *   0xFFFFFFFF bytes cannot be counted in dstSize: the pass fails with
 *   QUARNEL_STATUS_SCAN_BUFFER_END (or QUARNEL_STATUS_SOI_EOI_BUFFER_END when
 *   only EOI passes that length).
 * mode QUARNEL_MODE_WRITE: writes the stream into dstData (at most dstSize
 *   bytes) and sets dstSize to the number of bytes written.
 * Returns 0 on success. On failure returns a status code with
 * QUARNEL_STATUS_BASE set; a rejected request leaves dstSize unchanged, a
 * failed pass sets it to 0.
 */
QUARNEL_API uint16_t Jpeg_EncodeStart(JpegEncodeParams* params, uint8_t mode);

/*
 * Encoding in bands.
 *
 * The same stream, fed with rows as they become available and written into
 * output buffers of any size as they become free. Rows arrive in image order,
 * top row first, in bands of any number of rows; a band is given by the
 * address of its top row and a signed stride (the bytes from one row to the
 * row below it: negative when the rows are stored bottom-up), so top-down and
 * bottom-up rasters, padded or not, are read where they lie. A row holds
 * `width` pixels of bitsPerPixel / 8 bytes each; the encoder only reads it.
 *
 * For the same pixels and settings the stream is byte for byte the one
 * Jpeg_EncodeStart writes, however the rows are cut into bands and however
 * small the output buffers are. Lengths are 64-bit: streams and rasters
 * may pass 4 GiB.
 *
 * The encoder's state is the caller's QuarnelEncoder object. It has a fixed
 * size, most of it room for the rows of one MCU row (up to 16 rows of 65535
 * 4-byte pixels) that a band ending inside an MCU row leaves behind: give it
 * static storage or allocate it, never put it on a small stack. Only the pages
 * an image needs are ever touched. The library allocates nothing and starts
 * no threads; one encoder serves one thread at a time, different encoders
 * may run at once.
 */

/* Bytes in a QuarnelEncoder. */
#define QUARNEL_ENCODER_SIZE (16u * 65535u * 4u + 65536u)

typedef struct QuarnelEncoder {
    uint64_t opaque[(QUARNEL_ENCODER_SIZE + 7) / 8];
} QuarnelEncoder;

/* The image and its settings, with the meanings of the parameter block's fields. */
typedef struct QuarnelImage {
    uint32_t width;        /* pixels, 1..65535 */
    uint32_t height;       /* pixels, 1..65535 */
    uint16_t bitsPerPixel; /* 8, 16, 24 or 32 */
    uint8_t quality;       /* 1..100 */
    uint8_t sampling;      /* QUARNEL_SAMPLING_* (checked, without effect for 8 bits) */
    uint8_t pixelOrder;    /* 1 = blue-first, other = red-first; ignored for 8 bits */
    uint8_t mode;          /* QUARNEL_MODE_COUNT or QUARNEL_MODE_WRITE */
    uint8_t reserved[2];   /* not read */
} QuarnelImage;

/*
 * One call's rows and output room. Quarnel_EncodeRows advances `rows` and
 * lowers rowCount by the rows it took, advances `output` and lowers
 * outputSize by the bytes it stored, and adds to `produced` the bytes it
 * stored (writing) or counted (counting). Between calls the caller may point
 * the fields anywhere: the encoder keeps no pointer into a band or an output
 * buffer after a call returns.
 */
typedef struct QuarnelBand {
    const void* rows;  /* the top row of the rows not taken yet */
    ptrdiff_t stride;  /* bytes from a row to the row below it; negative for bottom-up */
    uint32_t rowCount; /* rows at `rows` */
    uint32_t reserved; /* not read */
    void* output;      /* writing: where the next byte goes; counting: not read */
    size_t outputSize; /* writing: bytes of room at output; counting: not read */
    uint64_t produced; /* bytes stored or counted: the call adds its own */
} QuarnelBand;

/* What Quarnel_EncodeRows returns besides a failure (QUARNEL_STATUS_BASE set). */
#define QUARNEL_STATUS_NEED_ROWS 0x0001   /* every row given was taken: give the next */
#define QUARNEL_STATUS_NEED_OUTPUT 0x0002 /* the output room is full: give more room */

/*
 * Quarnel_EncodeRows's refusals of a call it cannot take, each its own code;
 * all are 0x2F0n, so (code & 0xFFF0) == QUARNEL_STATUS_BAD_PARAMETER holds
 * for them as for BAD_PARAMETER itself. Each refuses a started encoder for
 * good: every later call returns the same code.
 */
#define QUARNEL_STATUS_NOT_STARTED 0x2F01 /* the encoder is null or was never started */
#define QUARNEL_STATUS_NO_BAND 0x2F02     /* the band is null */
#define QUARNEL_STATUS_NO_ROWS 0x2F03     /* rows is null with rowCount above 0 */
#define QUARNEL_STATUS_BAD_STRIDE 0x2F04  /* the stride is 2^47 bytes or more either way */
#define QUARNEL_STATUS_NO_OUTPUT 0x2F05   /* writing: output is null with outputSize above 0 */

/* Quarnel_StartEncoderInMemory's refusals of the caller's memory. */
#define QUARNEL_STATUS_SMALL_STATE 0x2F06      /* fewer bytes than Quarnel_EncoderSize */
#define QUARNEL_STATUS_MISALIGNED_STATE 0x2F07 /* the memory is not 8-byte aligned */

/*
 * Prepares `encoder` for one image; an encoder may be started again for the
 * next image. Returns 0, QUARNEL_STATUS_BAD_PARAMETER for a null encoder or
 * image, or the code Jpeg_EncodeStart gives the same fields
 * (QUARNEL_STATUS_BAD_DIMENSIONS, _BAD_PARAMETER for quality, sampling or
 * mode, _BAD_BITS_PER_PIXEL); a refused encoder refuses every
 * Quarnel_EncodeRows call with that code.
 */
QUARNEL_API uint16_t Quarnel_StartEncoder(QuarnelEncoder* encoder, const QuarnelImage* image);

/*
 * Takes rows from the band and stores (or counts) the stream as far as they
 * and the output room allow. Returns
 *   QUARNEL_STATUS_OK           the stream is complete: EOI is stored or counted
 *                               (rows past the image's height stay in the band,
 *                               and later calls return 0 and do nothing);
 *   QUARNEL_STATUS_NEED_ROWS    every row of the band was taken; call again with the next;
 *   QUARNEL_STATUS_NEED_OUTPUT  (writing) the room is used up, every byte of it
 *                               holds stream; call again with more room and the
 *                               rows still in the band;
 *   QUARNEL_STATUS_NOT_STARTED, _NO_BAND, _NO_ROWS, _BAD_STRIDE, _NO_OUTPUT
 *                               (see above): a started encoder then refuses
 *                               every later call with that code, and the
 *                               stream is not complete.
 *   the code Quarnel_StartEncoder refused the encoder with.
 */
QUARNEL_API uint16_t Quarnel_EncodeRows(QuarnelEncoder* encoder, QuarnelBand* band);

/*
 * Quarnel_StartEncoder with restart markers: DRI in the headers and, after every
 * `restartInterval` MCUs (but the last), the partial byte padded with 1-bits and
 * a marker RST0 .. RST7 in turn, the DC predictors starting again from 0 (T.81
 * E.1.4). MCUs run left to right, top to bottom, 16 x 16 pixels for 4:2:0
 * colour, 16 x 8 for 4:2:2, else 8 x 8; an interval of one MCU row is
 * ceil(width / MCU width) MCUs. 0 gives Quarnel_StartEncoder's stream, without
 * markers. Returns what Quarnel_StartEncoder returns.
 */
QUARNEL_API uint16_t Quarnel_StartEncoderWithRestarts(QuarnelEncoder* encoder,
                                                      const QuarnelImage* image,
                                                      uint16_t restartInterval);

/*
 * An encoder in memory of the caller's own size, as zstd's static contexts:
 * Quarnel_EncoderSize gives the bytes an encoder needs for `image` (most of
 * them room for the rows of one MCU row, 16 rows for 4:2:0 colour, else 8:
 * about 35 KB for a 300-pixel 24-bit image, 4 MB for 65535 32-bit pixels),
 * or 0 for settings Quarnel_StartEncoder refuses. Quarnel_StartEncoderInMemory
 * starts an encoder in `size` bytes at `memory`, which must be 8-byte aligned;
 * then pass (QuarnelEncoder*)memory to Quarnel_EncodeRows. It returns what
 * Quarnel_StartEncoder returns, or QUARNEL_STATUS_BAD_PARAMETER for a null
 * memory or image, QUARNEL_STATUS_MISALIGNED_STATE, or
 * QUARNEL_STATUS_SMALL_STATE when `size` is below what the image needs (a
 * library whose state grows refuses an older caller's memory instead of
 * running past it); a refused encoder refuses every later call with that
 * code (for memory too small to hold even that, below about 4 KB, nothing
 * is written and later calls return QUARNEL_STATUS_NOT_STARTED only when
 * the memory was zero-filled). A QuarnelEncoder holds any image's encoder.
 */
QUARNEL_API size_t Quarnel_EncoderSize(const QuarnelImage* image);
QUARNEL_API uint16_t Quarnel_StartEncoderInMemory(void* memory, size_t size,
                                                  const QuarnelImage* image);

/*
 * An upper bound on the length of the stream of `image` (its width, height,
 * bitsPerPixel, quality and sampling; mode is not read) for any pixels: a
 * buffer of this many bytes holds the stream whatever the raster, so a caller
 * can allocate once without a counting pass, as TurboJPEG's tjBufSize allows.
 * It is the exact length of the headers and EOI plus, for every block, the
 * most one block can take (518 bytes with byte stuffing), with room for
 * restart markers at any interval (6 bytes of DRI, 4 after each MCU). 0 for a
 * null image or settings Quarnel_StartEncoder refuses.
 */
QUARNEL_API uint64_t Quarnel_MaxStreamSize(const QuarnelImage* image);

/*
 * Segments: one image encoded by several threads at once, with the bytes of
 * one. The library starts no threads; the caller's threads each encode a
 * segment, a run of whole MCU rows (Quarnel_McuRowHeight image rows each,
 * Quarnel_McuRowCount of them), into memory of their own, and then one call
 * joins the segments, in order, into exactly the stream Jpeg_EncodeStart and
 * Quarnel_EncodeRows write for the image.
 *
 * Quarnel_StartSegment starts an encoder for `mcuRows` MCU rows from
 * `firstMcuRow`. Its rows go in with Quarnel_EncodeRows as for a whole image
 * (bands of any height and stride, output room piece by piece), but they
 * start one MCU row earlier, at image row (firstMcuRow - 1) *
 * Quarnel_McuRowHeight(image), from which the segment works out the DC
 * predictors it starts with (for the first segment, at row 0), and end with
 * the segment's last MCU row. It stores (or counts) only the segment's
 * entropy-coded data, as if it started on a byte boundary: no headers, no
 * pad byte, no EOI, at most Quarnel_MaxStreamSize's 518 bytes a block.
 * When Quarnel_EncodeRows returns QUARNEL_STATUS_OK, Quarnel_EndSegment
 * fills the segment's record: its rows, and its last 0..7 bits, which the
 * next segment's first byte shares; the caller sets `data` and `size` to the
 * bytes it stored (`produced` of its bands), one contiguous run.
 *
 * Quarnel_JoinSegments writes the headers, each segment's bits after the
 * bits before it (copied when they start on a byte boundary, else shifted
 * and stuffed again), the pad byte and EOI into `outputSize` bytes at
 * `output` (Quarnel_MaxStreamSize bytes always suffice) and stores the
 * stream's length in *produced. It returns 0, the image's refusal,
 * QUARNEL_STATUS_SEGMENT_ORDER when the segments do not cover the image's
 * MCU rows in order, or Jpeg_EncodeStart's code of the part in which the
 * output ends; *produced is 0 after a failure.
 *
 * Quarnel_PlaceSegment writes segment `index`'s part of that stream: the
 * headers before the first segment's bits, the pad byte and EOI after the
 * last's, and in between the segment's bits after those of the segments
 * before it, which it works out from their records alone (2 * size + 1024
 * bytes always suffice). The parts of segments 0 .. count - 1, one after
 * another, are the joined stream, so the caller's threads may each place
 * their own segment at once, and the join that is left is writing the parts
 * out in order. It returns what Quarnel_JoinSegments returns, and
 * QUARNEL_STATUS_SEGMENT_ORDER for an index past the segments.
 */
typedef struct QuarnelSegment {
    uint32_t firstMcuRow; /* set by Quarnel_EndSegment */
    uint32_t mcuRows;     /* set by Quarnel_EndSegment */
    const void* data;     /* set by the caller: the bytes the segment stored */
    uint64_t size;        /* set by the caller: how many */
    uint8_t tailBits;     /* set by Quarnel_EndSegment: the last bits, from bit 7 down */
    uint8_t tailCount;    /* set by Quarnel_EndSegment: 0..7 */
    uint16_t restartInterval; /* set by Quarnel_EndSegment: the segment's */
    uint8_t reserved[4];  /* not read */
} QuarnelSegment;

#define QUARNEL_STATUS_SEGMENT_RANGE 0x2F08      /* MCU rows outside the image, or none */
#define QUARNEL_STATUS_SEGMENT_ORDER 0x2F09      /* segments not covering the image in order */
#define QUARNEL_STATUS_SEGMENT_UNFINISHED 0x2F0A /* the segment's rows are not all encoded */

/* Image rows in one MCU row (8 or 16) and MCU rows in the image; 0 for a null
 * image or settings Quarnel_StartEncoder refuses. */
QUARNEL_API uint32_t Quarnel_McuRowHeight(const QuarnelImage* image);
QUARNEL_API uint32_t Quarnel_McuRowCount(const QuarnelImage* image);

/* Returns what Quarnel_StartEncoder returns, or QUARNEL_STATUS_SEGMENT_RANGE.
 * `restartInterval` as for Quarnel_StartEncoderWithRestarts, the same for every
 * segment of an image; above 0, a segment must be whole restart intervals: its
 * first MCU (firstMcuRow * MCUs per row) and the MCU after its last a multiple
 * of the interval, except at the image's end. */
QUARNEL_API uint16_t Quarnel_StartSegment(QuarnelEncoder* encoder, const QuarnelImage* image,
                                          uint32_t firstMcuRow, uint32_t mcuRows,
                                          uint16_t restartInterval);
/* Returns 0, the encoder's refusal, QUARNEL_STATUS_NOT_STARTED for an encoder
 * that is null or no segment's, QUARNEL_STATUS_SEGMENT_UNFINISHED, or
 * QUARNEL_STATUS_BAD_PARAMETER for a null record. */
QUARNEL_API uint16_t Quarnel_EndSegment(const QuarnelEncoder* encoder, QuarnelSegment* segment);
QUARNEL_API uint16_t Quarnel_JoinSegments(const QuarnelImage* image,
                                          const QuarnelSegment* segments, size_t count,
                                          void* output, size_t outputSize, uint64_t* produced);
QUARNEL_API uint16_t Quarnel_PlaceSegment(const QuarnelImage* image,
                                          const QuarnelSegment* segments, size_t count,
                                          size_t index, void* output, size_t outputSize,
                                          uint64_t* produced);

/*
 * What a status code means, in a few words: a constant string for every code
 * the library returns (QUARNEL_STATUS_OK and the NEED codes included), and
 * "unknown status code" for any other value.
 */
QUARNEL_API const char* Quarnel_StatusText(uint16_t code);

/*
 * The CPU level the encoder runs at in this process: "portable", "sse4",
 * "avx2" or "avx512" (a constant string). It is the best level the processor
 * and the operating system support, lowered by the environment variable
 * QUARNEL_CPU_LEVEL, which is read once, by the first call of any entry
 * point. Not exported by Quarnel.dll.
 */
QUARNEL_API const char* Quarnel_CpuLevel(void);

#ifdef __cplusplus
}
#endif

#endif /* RC_INVOKED */

#endif /* QUARNEL_H */
