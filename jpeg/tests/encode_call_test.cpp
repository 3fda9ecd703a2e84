// Whole Jpeg_EncodeStart calls through the shared library's public interface.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "jpeg_decoder.h"
#include "quarnel.h"
#include "test_images.h"

namespace {

struct Format {
    uint16_t bitsPerPixel;
    uint8_t pixelOrder;
};
const Format kFormats[] = {{8, 0}, {16, 0}, {16, 1}, {24, 0}, {24, 1}, {32, 0}, {32, 1}};

struct Size {
    uint32_t width;
    uint32_t height;
};
// Sizes that exercise partial MCUs on both edges: one more than a multiple of
// 8 and of 16, single rows and columns.
const Size kSizes[] = {{1, 1}, {17, 9}, {9, 17}, {33, 2}, {2, 33}, {40, 24}, {65, 31}};

std::string Describe(const Format& f, const Size& s, uint8_t sampling) {
    return std::to_string(f.bitsPerPixel) + " bits order " + std::to_string(f.pixelOrder) + ", " +
           std::to_string(s.width) + "x" + std::to_string(s.height) + ", sampling " +
           std::to_string(sampling);
}

// Every format, pixel order, sampling mode and awkward size: the stream decodes
// with libjpeg-turbo to the source picture, and counting gives the written length.
TEST(EncodeCall, EveryFormatDecodesToTheSource) {
    const int expectedSubsampling[] = {TJSAMP_420, TJSAMP_422, TJSAMP_444};
    for (const Format& format : kFormats) {
        for (const Size& size : kSizes) {
            for (uint8_t sampling = 0; sampling < 3; ++sampling) {
                SCOPED_TRACE(Describe(format, size, sampling));
                const TestImage image = MakeImage(size.width, size.height, format.bitsPerPixel,
                                                  format.pixelOrder, SmoothColour);
                const EncodeResult result = CountThenWrite(ParamsFor(image, 90, sampling));
                ASSERT_EQ(result.countStatus, 0);
                ASSERT_EQ(result.writeStatus, 0);
                ASSERT_EQ(result.stream.size(), result.countedLength);

                const DecodedImage decoded = DecodeJpeg(result.stream, image.IsGrey());
                ASSERT_TRUE(decoded.ok) << decoded.error;
                EXPECT_EQ(decoded.width, int(size.width));
                EXPECT_EQ(decoded.height, int(size.height));
                EXPECT_EQ(decoded.subsampling,
                          image.IsGrey() ? TJSAMP_GRAY : expectedSubsampling[sampling]);
                EXPECT_GT(Psnr(decoded.pixels, image.reference), 34.0);
            }
        }
    }
}

TEST(EncodeCall, FidelityRisesWithQuality) {
    const TestImage image = MakeImage(48, 40, 24, 0, [](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>((x * 7 + y * 3) % 256),
                                      static_cast<uint8_t>((x * y) % 256),
                                      static_cast<uint8_t>(255 - 5 * y)};
    });
    double previous = 0.0;
    size_t previousLength = 0;
    for (uint8_t quality : {1, 25, 50, 75, 100}) {
        const EncodeResult result = CountThenWrite(ParamsFor(image, quality, 2));
        ASSERT_EQ(result.writeStatus, 0);
        const DecodedImage decoded = DecodeJpeg(result.stream, false);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        const double psnr = Psnr(decoded.pixels, image.reference);
        EXPECT_GT(psnr, previous) << int(quality);
        EXPECT_GT(result.stream.size(), previousLength) << int(quality);
        previous = psnr;
        previousLength = result.stream.size();
    }
    EXPECT_GT(previous, 40.0);
}

// Uniform 128 grey: every coefficient is 0. Grey: DC 00 + EOB 1010, padded
// with 11: 0x2B. Colour 4:4:4: 00 1010 00 00 00 00 + 11: 0x28 0x03.
TEST(EncodeCall, MidGreyStreamsHaveTheirExactLength) {
    struct Case {
        uint16_t bitsPerPixel;
        uint32_t length;
        std::vector<uint8_t> scan;
    };
    const Case cases[] = {{8, 327, {0x2B}}, {24, 611, {0x28, 0x03}}};
    for (const Case& c : cases) {
        const TestImage image = MakeImage(8, 8, c.bitsPerPixel, 0, [](uint32_t, uint32_t) {
            return std::array<uint8_t, 3>{128, 128, 128};
        });
        const EncodeResult result = CountThenWrite(ParamsFor(image, 75, 2));
        ASSERT_EQ(result.writeStatus, 0);
        EXPECT_EQ(result.countedLength, c.length);
        ASSERT_EQ(result.stream.size(), c.length);
        const size_t scanStart = c.length - 2 - c.scan.size();
        EXPECT_EQ(std::vector<uint8_t>(result.stream.begin() + scanStart, result.stream.end() - 2),
                  c.scan);
        EXPECT_EQ(result.stream[c.length - 2], 0xFF);
        EXPECT_EQ(result.stream[c.length - 1], 0xD9);
    }
}

TEST(EncodeCall, PixelOrderOnlyOneMeansBlueFirst) {
    const TestImage redFirst = MakeImage(20, 12, 24, 0, SmoothColour);
    const std::vector<uint8_t> reference = CountThenWrite(ParamsFor(redFirst, 80, 0)).stream;
    for (uint8_t order : {2, 255}) {
        JpegEncodeParams params = ParamsFor(redFirst, 80, 0);
        params.pixelOrder = order;
        EXPECT_EQ(CountThenWrite(params).stream, reference) << int(order);
    }
    JpegEncodeParams swapped = ParamsFor(redFirst, 80, 0);
    swapped.pixelOrder = 1;
    EXPECT_NE(CountThenWrite(swapped).stream, reference);

    const TestImage grey = MakeImage(20, 12, 8, 0, SmoothColour);
    const std::vector<uint8_t> greyReference = CountThenWrite(ParamsFor(grey, 80, 0)).stream;
    for (uint8_t order : {1, 2}) {
        JpegEncodeParams params = ParamsFor(grey, 80, 0);
        params.pixelOrder = order;
        EXPECT_EQ(CountThenWrite(params).stream, greyReference) << int(order);
    }
}

// Regression: pixelOrder was read for every format, so a grey caller whose
// block ends just before it, flush against an unmapped page, faulted. The
// block then starts 4 bytes off natural alignment, so the test reaches its
// fields byte-wise too.
TEST(EncodeCall, GreyRequestDoesNotReadPixelOrder) {
    const TestImage grey = MakeImage(20, 12, 8, 0, SmoothColour);
    const EncodeResult reference = CountThenWrite(ParamsFor(grey, 80, 0));
    ASSERT_EQ(reference.writeStatus, 0);

    constexpr size_t kReadable = offsetof(JpegEncodeParams, pixelOrder);
    GuardedBuffer block(kReadable, GuardedBuffer::Flush::AgainstEnd);
    auto* params = reinterpret_cast<JpegEncodeParams*>(block.data());
    auto dstSize = [&block]() {
        uint32_t value = 0;
        std::memcpy(&value, block.data() + offsetof(JpegEncodeParams, dstSize), sizeof value);
        return value;
    };

    JpegEncodeParams fields = ParamsFor(grey, 80, 0);
    std::memcpy(block.data(), &fields, kReadable);
    ASSERT_EQ(Jpeg_EncodeStart(params, QUARNEL_MODE_COUNT), 0);
    EXPECT_EQ(dstSize(), reference.countedLength);

    std::vector<uint8_t> out(reference.countedLength);
    fields.dstData = out.data();
    fields.dstSize = static_cast<uint32_t>(out.size());
    std::memcpy(block.data(), &fields, kReadable);
    ASSERT_EQ(Jpeg_EncodeStart(params, QUARNEL_MODE_WRITE), 0);
    EXPECT_EQ(dstSize(), reference.countedLength);
    EXPECT_EQ(out, reference.stream);
}

// The last row in memory is the top of the picture.
TEST(EncodeCall, RasterIsBottomUp) {
    const TestImage image = MakeImage(16, 16, 32, 1, [](uint32_t, uint32_t y) {
        return y == 0 ? std::array<uint8_t, 3>{255, 0, 0} : std::array<uint8_t, 3>{0, 0, 255};
    });
    const EncodeResult result = CountThenWrite(ParamsFor(image, 95, 2));
    const DecodedImage decoded = DecodeJpeg(result.stream, false);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    const uint8_t* top = &decoded.pixels[3 * 8];
    const uint8_t* bottom = &decoded.pixels[3 * (15 * 16 + 8)];
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_LT(bottom[0], 60);
    EXPECT_GT(bottom[2], 200);
}

struct Rejection {
    const char* name;
    uint32_t width, height;
    uint8_t quality, sampling;
    uint16_t bitsPerPixel;
    uint8_t mode;
    uint16_t expected;
};

// Validation order: dimensions, quality, sampling, pixel size, mode.
TEST(EncodeCall, RejectedRequestsTouchNothing) {
    const Rejection cases[] = {
        {"width 0, all else bad", 0, 8, 0, 9, 12, 7, 0x2030},
        {"height 0", 8, 0, 75, 0, 24, 1, 0x2030},
        {"width 65536", 65536, 8, 75, 0, 24, 1, 0x2030},
        {"height 65536", 8, 65536, 75, 0, 24, 0, 0x2030},
        {"quality 0", 8, 8, 0, 9, 12, 7, 0x2F00},
        {"quality 101", 8, 8, 101, 0, 24, 1, 0x2F00},
        {"sampling 3, grey", 8, 8, 75, 3, 8, 1, 0x2F00},
        {"sampling 3, bad pixel size", 8, 8, 75, 3, 12, 1, 0x2F00},
        {"12 bits, mode 7", 8, 8, 75, 0, 12, 7, 0x21A0},
        {"0 bits", 8, 8, 75, 0, 0, 0, 0x21A0},
        {"15 bits", 8, 8, 75, 0, 15, 0, 0x21A0},
        {"48 bits", 8, 8, 75, 0, 48, 1, 0x21A0},
        {"mode 2", 8, 8, 75, 0, 24, 2, 0x2F00},
        {"mode 255", 8, 8, 1, 2, 8, 255, 0x2F00},
    };
    for (const Rejection& c : cases) {
        JpegEncodeParams params = {};
        // Any access to either buffer faults.
        params.srcData = InaccessiblePage();
        params.srcSize = 4096;
        params.dstData = const_cast<void*>(InaccessiblePage());
        params.dstSize = 0xDEADBEEF;
        params.width = c.width;
        params.height = c.height;
        params.quality = c.quality;
        params.sampling = c.sampling;
        params.bitsPerPixel = c.bitsPerPixel;
        EXPECT_EQ(Jpeg_EncodeStart(&params, c.mode), c.expected) << c.name;
        EXPECT_EQ(params.dstSize, 0xDEADBEEFu) << c.name;
    }
}

// Quality 1 and 100 are accepted. A uniform 160 grey image of 3x5 pixels at
// 4:2:2 is one MCU of two luma blocks whose only nonzero coefficient is a DC
// of 8 * 32 = 256, which quality 100 (table entry 1) keeps and quality 1
// (entry 255) takes to 1; the chroma blocks are all zero.
//   quality 100: DC 1111110 100000000, EOB 1010; DC 00, EOB 1010; Cb 00 00;
//                Cr 00 00: 34 bits, padded with 111111: FD 00 A2 80 3F.
//   quality 1:   DC 010 1, EOB 1010; 00 1010; 00 00; 00 00: 22 bits, padded
//                with 11: 5A 28 03.
// A picture with detail is counted and written to the same length at both
// limits and decodes to the source.
TEST(EncodeCall, QualityAndSizeLimitsAreAccepted) {
    struct Case {
        uint8_t quality;
        std::vector<uint8_t> scan;
        double minimumPsnr;
    };
    const Case cases[] = {{100, {0xFD, 0x00, 0xA2, 0x80, 0x3F}, 40.0},
                          {1, {0x5A, 0x28, 0x03}, 20.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("quality " + std::to_string(c.quality));
        const TestImage uniform = MakeImage(3, 5, 16, 0, [](uint32_t, uint32_t) {
            return std::array<uint8_t, 3>{160, 160, 160};
        });
        const EncodeResult exact = CountThenWrite(ParamsFor(uniform, c.quality, 1));
        ASSERT_EQ(exact.countStatus, QUARNEL_STATUS_OK);
        ASSERT_EQ(exact.writeStatus, QUARNEL_STATUS_OK);
        const uint32_t length = 607 + static_cast<uint32_t>(c.scan.size()) + 2;
        EXPECT_EQ(exact.countedLength, length);
        ASSERT_EQ(exact.stream.size(), length);
        EXPECT_EQ(std::vector<uint8_t>(exact.stream.begin() + 607, exact.stream.end() - 2), c.scan);

        const TestImage image = MakeImage(3, 5, 16, 0, SmoothColour);
        const EncodeResult result = CountThenWrite(ParamsFor(image, c.quality, 1));
        ASSERT_EQ(result.countStatus, QUARNEL_STATUS_OK);
        ASSERT_EQ(result.writeStatus, QUARNEL_STATUS_OK);
        ASSERT_EQ(result.stream.size(), result.countedLength);
        const DecodedImage decoded = DecodeJpeg(result.stream, false);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.subsampling, TJSAMP_422);
        EXPECT_GT(Psnr(decoded.pixels, image.reference), c.minimumPsnr);
    }
    // Width 65535 is valid and written into the frame header in full; the
    // independent decoder stops at 65500 pixels, so it judges a narrower one.
    for (uint32_t width : {65535u, 65500u}) {
        const TestImage wide = MakeImage(width, 2, 8, 0, [](uint32_t x, uint32_t) {
            return std::array<uint8_t, 3>{static_cast<uint8_t>(x >> 8), 0, 0};
        });
        const EncodeResult result = CountThenWrite(ParamsFor(wide, 75, 0));
        ASSERT_EQ(result.writeStatus, 0);
        ASSERT_EQ(result.stream.size(), result.countedLength);
        // SOF0 at offset 301 (grey): FF C0, length, precision, Y, X.
        EXPECT_EQ(result.stream[301], 0xFF);
        EXPECT_EQ(result.stream[302], 0xC0);
        EXPECT_EQ((result.stream[308] << 8) | result.stream[309], int(width));
        if (width <= 65500) {
            const DecodedImage decoded = DecodeJpeg(result.stream, true);
            ASSERT_TRUE(decoded.ok) << decoded.error;
            EXPECT_EQ(decoded.width, int(width));
            EXPECT_GT(Psnr(decoded.pixels, wide.reference), 40.0);
        }
    }
}

TEST(EncodeCall, CountingIgnoresTheOutputBuffer) {
    const TestImage image = MakeImage(17, 9, 24, 0, SmoothColour);
    JpegEncodeParams params = ParamsFor(image, 75, 0);
    params.dstData = nullptr;
    params.dstSize = 3;
    ASSERT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT), 0);
    const uint32_t counted = params.dstSize;
    params.dstData = const_cast<void*>(InaccessiblePage());
    params.dstSize = 0;
    ASSERT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT), 0);
    EXPECT_EQ(params.dstSize, counted);
}

// Where the buffer ends decides which stage fails. Segment ends, from the
// fixed header layout: SOI 2, APP0 20, DHT 232/440, DQT 301/574, SOF0 314/593,
// SOS 324/607. In the scan, the final pad byte (found by decoding the scan,
// ReadStreamLayout) fails with 0x05, the data before it without. Nothing is
// written at or past dstSize.
TEST(EncodeCall, BufferEndingInEachStage) {
    struct Case {
        uint16_t bitsPerPixel;
        uint32_t dhtEnd, dqtEnd, sof0End, sosEnd;
    };
    const Case cases[] = {{8, 232, 301, 314, 324}, {24, 440, 574, 593, 607}};
    for (const Case& c : cases) {
        const TestImage image = MakeImage(23, 13, c.bitsPerPixel, 0, SmoothColour);
        const EncodeResult full = CountThenWrite(ParamsFor(image, 85, 0));
        ASSERT_EQ(full.writeStatus, 0);
        const uint32_t length = full.countedLength;
        const StreamLayout layout = ReadStreamLayout(full.stream);
        ASSERT_EQ(layout.error, "");
        for (uint32_t cut = 0; cut < length; ++cut) {
            uint16_t expected;
            if (cut < 2) {
                expected = 0x2005;
            } else if (cut < 20) {
                expected = 0x2095;
            } else if (cut < c.dhtEnd) {
                expected = 0x2045;
            } else if (cut < c.dqtEnd) {
                expected = 0x2055;
            } else if (cut < c.sof0End) {
                expected = 0x2075;
            } else if (cut < c.sosEnd) {
                expected = 0x2085;
            } else if (cut < layout.scanDataEnd) {
                expected = 0x2080;
            } else if (cut + 2 < length) {
                expected = 0x2085;  // the final pad byte or its stuffed 0x00
            } else {
                expected = 0x2005;  // EOI
            }
            std::vector<uint8_t> out(cut + 32, 0xEE);
            JpegEncodeParams params = ParamsFor(image, 85, 0);
            params.dstData = out.data();
            params.dstSize = cut;
            const uint16_t status = Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE);
            ASSERT_EQ(status, expected) << "cut " << cut;
            ASSERT_EQ(params.dstSize, 0u) << "cut " << cut;
            for (uint32_t i = cut; i < out.size(); ++i) {
                ASSERT_EQ(out[i], 0xEE) << "cut " << cut << " byte " << i;
            }
            const uint32_t headerBytes = std::min(cut, c.sosEnd);
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + headerBytes, full.stream.begin()))
                << "cut " << cut;
        }
    }
}

// The 327-byte grey stream: its only scan byte is the flushed pad byte.
TEST(EncodeCall, BufferEndingBeforeThePadByte) {
    const TestImage image = MakeImage(8, 8, 8, 0, [](uint32_t, uint32_t) {
        return std::array<uint8_t, 3>{128, 0, 0};
    });
    std::vector<uint8_t> out(400, 0xEE);
    JpegEncodeParams params = ParamsFor(image, 75, 0);
    params.dstData = out.data();
    params.dstSize = 324;
    EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE), 0x2085);
    params.dstSize = 326;
    EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE), 0x2005);
    EXPECT_EQ(params.dstSize, 0u);
    EXPECT_EQ(out[326], 0xEE);
}

// The shortest raster is (height - 1) * rowStride + width * bytes per pixel;
// one byte less fails in the MCU holding the top-right pixel, in both passes.
TEST(EncodeCall, ShortRasters) {
    const Size sizes[] = {{17, 9}, {16, 16}, {9, 3}, {1, 1}, {24, 5}};
    for (const Format& format : kFormats) {
        for (const Size& size : sizes) {
            const TestImage image = MakeImage(size.width, size.height, format.bitsPerPixel,
                                              format.pixelOrder, SmoothColour);
            const uint8_t sampling = static_cast<uint8_t>(size.width % 3);
            SCOPED_TRACE(Describe(format, size, sampling));
            const std::vector<uint8_t> reference =
                CountThenWrite(ParamsFor(image, 80, sampling)).stream;

            JpegEncodeParams params = ParamsFor(image, 80, sampling);
            params.srcSize = image.MinimalSize();
            EXPECT_EQ(CountThenWrite(params).stream, reference);

            // The grey fetch fails without 0x05 when the short line starts at
            // the raster's end: an MCU whose first column is the last one.
            const uint16_t expected = image.IsGrey() && size.width % 8 == 1 ? 0x2080 : 0x2085;
            params.srcSize = image.MinimalSize() - 1;
            std::vector<uint8_t> out(reference.size());
            params.dstData = out.data();
            params.dstSize = static_cast<uint32_t>(out.size());
            EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT), expected);
            EXPECT_EQ(params.dstSize, 0u);
            params.dstSize = static_cast<uint32_t>(out.size());
            EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_WRITE), expected);
            EXPECT_EQ(params.dstSize, 0u);

            // A raster so short that whole lines start past it.
            params.srcSize = 0;
            EXPECT_EQ(Jpeg_EncodeStart(&params, QUARNEL_MODE_COUNT),
                      image.IsGrey() ? 0x2080 : 0x2085);
        }
    }
}

}  // namespace
