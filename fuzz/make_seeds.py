#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/seed-*.

The seeds are committed; this script documents what each one holds and makes
them again after a change of an input layout. Inputs that libFuzzer finds and
that are worth keeping go into the same folders under other names.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as out:
        out.write(data)


# encode_start: width, height, bits per pixel, quality, sampling, pixel order,
# mode, the unread fields, an incoming dstSize, the second capacity, a fill
# byte, the CPU level (0: the fastest the machine has, 1: one lower, ...), then
# the raster size and the pixels (see encode_start_fuzzer.cpp).
def small(n):              # dimension 1..48
    return bytes([0, n - 1])


def edge(index):           # dimension from the edge list
    return bytes([5, index])


def encode_request(width, height, bpp_kind, quality, sampling, order, mode_kind,
                   capacity_kind, capacity_delta, source_kind, source_delta, pixels, cpu_level=0):
    return (width + height + bytes([bpp_kind, (quality - 1) % 100, sampling, order, mode_kind]) +
            struct.pack("<IIBBBI", 0xDEADBEEF, 0x12345678, 1, 2, 3, 0xFFFFFFFF) +
            bytes([capacity_kind]) + struct.pack("<H", capacity_delta) + bytes([0xA5, cpu_level]) +
            bytes([source_kind]) + struct.pack("<H", source_delta) + pixels)


GRADIENT = bytes(range(0, 256, 3))
NOISE = bytes((i * 193 + 71) % 251 for i in range(509))
E = {"0": 0, "1": 1, "9": 5, "17": 8, "65535": 13, "65536": 14, "huge": 17}

write("encode_start", "17x9-rgb24-420-one-byte-short-output",
      encode_request(small(17), small(9), 2, 85, 0, 0, 1, 1, 0, 0, 0, NOISE))
write("encode_start", "1x1-grey-q1-capacity-at-a-segment-end",
      encode_request(small(1), small(1), 0, 1, 0, 0, 0, 4, 0x0102, 0, 0, b"\x80"))
write("encode_start", "33x16-bgr16-444-q100-raster-one-byte-short",
      encode_request(small(33), small(16), 1, 100, 2, 1, 1, 0, 0, 3, 0, NOISE))
write("encode_start", "16x16-rgb32-422-capacity-in-the-flush",
      encode_request(small(16), small(16), 3, 50, 1, 0, 1, 5, 1, 0, 0, GRADIENT))
write("encode_start", "40x24-rgb24-420-one-level-lower",
      encode_request(small(40), small(24), 2, 70, 0, 1, 1, 0, 77, 0, 0, NOISE, cpu_level=1))
write("encode_start", "23x31-bgr32-444-two-levels-lower-short-output",
      encode_request(small(23), small(31), 3, 95, 2, 1, 1, 4, 0x0305, 0, 0, NOISE, cpu_level=2))
write("encode_start", "65535x1-grey-whole-row",
      encode_request(edge(E["65535"]), small(1), 0, 75, 0, 0, 0, 2, 7, 0, 0, GRADIENT))
write("encode_start", "9x20-grey-raster-one-byte-short",
      encode_request(edge(E["9"]), small(20), 0, 90, 0, 0, 1, 3, 9, 3, 0, NOISE))
write("encode_start", "17x17-rgb24-420-raster-far-too-short",
      encode_request(small(17), small(17), 2, 60, 0, 2, 1, 0, 5, 6, 40, NOISE))
write("encode_start", "width-0", encode_request(edge(E["0"]), small(5), 2, 85, 0, 0, 1, 0, 0, 0, 0, b""))
write("encode_start", "width-65536", encode_request(edge(E["65536"]), small(5), 2, 85, 0, 0, 1, 0, 0, 0, 0, b""))
write("encode_start", "huge-height-short-raster",
      encode_request(small(8), edge(E["65535"]), 3, 85, 0, 0, 1, 0, 0, 0, 0, NOISE))
write("encode_start", "bpp-12-mode-7",
      small(8) + small(8) + b"\xF0\x0C\x00" + bytes([10, 0, 0, 0xF0, 7]))
write("encode_start", "quality-0",
      small(8) + small(8) + bytes([2, 0xE0, 0, 0, 0, 1]))
write("encode_start", "only-the-mode-is-wrong",
      small(12) + small(7) + bytes([2, 50, 1, 0, 0xF0, 2]) + bytes(20) + NOISE)


# band_schedule: width - 1, height - 1, format (0 grey, 1 5-5-5, 2 24-bit,
# 3 32-bit), pixel order, sampling, quality - 1, the CPU level (0 portable,
# 1 AVX2, 2 AVX-512, capped at the machine's), the layout (bit 0 bottom-up,
# bits 1-3 padding bytes), the band heights (a count, then one byte each),
# the output rooms (a count, then two bytes each), then the pixels (see
# band_schedule_fuzzer.cpp).
def band_schedule(width, height, fmt, order, sampling, quality, level, bottom_up, padding,
                  bands, rooms, pixels):
    head = bytes([width - 1, height - 1, fmt, order, sampling, quality - 1, level,
                  (padding << 1) | bottom_up, len(bands)] + bands + [len(rooms)])
    return head + b"".join(struct.pack("<H", room) for room in rooms) + pixels


NOISE = bytes((i * 131 + (i >> 3) * 17) & 0xFF for i in range(997))
write("band_schedule", "37x29-rgb24-420-rows-one-at-a-time-one-byte-room",
      band_schedule(37, 29, 2, 0, 0, 85, 2, 0, 0, [1], [1], NOISE))
write("band_schedule", "48x35-bgr32-422-bottom-up-7-row-bands",
      band_schedule(48, 35, 3, 1, 1, 100, 2, 1, 3, [7], [4095], NOISE))
write("band_schedule", "33x19-rgb16-444-mixed-bands-and-rooms",
      band_schedule(33, 19, 1, 0, 2, 60, 1, 1, 0, [3, 0, 13, 2], [0, 61, 3171, 2], NOISE))
write("band_schedule", "41x23-grey-q100-16-row-bands-portable",
      band_schedule(41, 23, 0, 0, 0, 100, 0, 0, 5, [16], [4000, 7], NOISE))
write("band_schedule", "96x96-rgb24-420-whole-band-bottom-up",
      band_schedule(96, 96, 2, 1, 0, 90, 2, 1, 0, [31, 31, 31, 31], [4095], NOISE))

# package_listing: flags (1: repeat the listing, 2: the listing command cannot
# start, bits 2 and 3: what closing the listing pipe returns, see
# package_listing_fuzzer.cpp), repeat count, then the listing as the pipe
# delivers it.
GBK = "gbk"
TITLE = "Microsoft PnP \u5de5\u5177".encode(GBK)
PUBLISHED = "\u53d1\u5e03\u540d\u79f0 :            ".encode(GBK)
PROVIDER = "\u9a71\u52a8\u7a0b\u5e8f\u5305\u63d0\u4f9b\u7a0b\u5e8f :   ".encode(GBK)
CLASS = "\u7c7b:                     \u6253\u5370\u673a".encode(GBK)
VERSION = "\u9a71\u52a8\u7a0b\u5e8f\u7248\u672c\u548c\u65e5\u671f :   ".encode(GBK)


def block(name, provider=b"Brinmoor", version=b"418.507", class_line=CLASS):
    return b"\n".join([PUBLISHED + name, PROVIDER + provider, class_line,
                       VERSION + b"03/14/2024 " + version])


def listing(*blocks):
    return TITLE + b"\n\n" + b"".join(b + b"\n\n" for b in blocks)


write("package_listing", "two-targets-and-others",
      b"\0\0" + listing(block(b"oem12.inf"), block(b"oem3.inf", version=b"418.506"),
                        block(b"oem7.inf")))
write("package_listing", "nul-and-lone-cr",
      b"\0\0" + listing(block(b"oem1\0.inf"), block(b"oem2.inf\rx"), block(b"oem4.inf")))
write("package_listing", "long-lines-and-three-line-feeds",
      b"\0\0" + TITLE + b"\n\n\n" + block(b"oem5.inf" + b" " * 300) + b"\n\n" +
      block(b"x" * 400 + b"oem6.inf") + b"\n\n")
write("package_listing", "unsafe-published-names",
      b"\0\0" + listing(block(b"oem1&calc&.inf"), block(b"oem%PATH%.inf"), block(b"oem 2.inf")))
write("package_listing", "invalid-multibyte",
      b"\0\0" + listing(b"\x81\x20\xff\xfe\x80" + block(b"oem8.inf") + b"\xC0"))
write("package_listing", "repeated-without-separators",
      b"\x01\x3F" + block(b"oem9.inf") + b"\r\n")
write("package_listing", "repeated-blocks", b"\x01\x20" + block(b"oem10.inf") + b"\n\n")
write("package_listing", "ctrl-z-ends-the-listing",
      b"\0\0" + listing(block(b"oem12.inf")) + b"x\x1ay\n\n" + block(b"oem7.inf") + b"\n\n")
# Decoys of other vendors and versions beside a provider and a version that
# count only because a later occurrence stands whole.
write("package_listing", "whole-provider-and-version",
      b"\0\0" + listing(block(b"oem21.inf", provider=b"NotBrinmoorCorp"),
                        block(b"oem22.inf", version=b"1418.5079"),
                        block(b"oem23.inf", version=b"2.418.507"),
                        block(b"oem24.inf", version=b"418.507.0.0"),
                        block(b"oem25.inf", provider=b"Brinmoor2 (Brinmoor)",
                              version=b"418.5070 418.507")))
write("package_listing", "listing-cannot-start", b"\x02\x00" + listing(block(b"oem11.inf")))
# The listing command's exit code is not looked at: 1, and -1 (a failed wait).
write("package_listing", "listing-command-fails-after-its-listing",
      bytes([1 << 2, 0]) + listing(block(b"oem12.inf"), block(b"oem7.inf")))
write("package_listing", "listing-pipe-close-fails",
      bytes([3 << 2, 0]) + listing(block(b"oem12.inf")))

# queue_scan: the layout is described in queue_scan_input.h. The helpers below
# write each part the way the fuzz target reads it, so that a seed holds the
# names and values it is described as holding.
ERROR_CODES = [2, 5, 6, 234, 259, 1018, 1630, -1]  # chosen by a byte below 0xF0
REG_DWORD = 4


def error_code(code):
    return bytes([ERROR_CODES.index(code)])


def short_name(number):        # "Q<number>"
    assert 0 <= number < 32
    return bytes([number << 3])


def hostile_name(index):       # one of the ten hostile names
    assert 0 <= index < 10
    return bytes([1 | index << 3])


def long_name(length):         # length letters 'L'
    assert 255 <= length <= 266
    return bytes([2, length - 255])


def raw_name(name):
    assert len(name) < 24
    return bytes([3, len(name)]) + name


def value(kind, payload=b"", reg_type=None):
    """A "Printer Driver" value of the given kind (TakeValue numbers them),
    stored as REG_SZ or as reg_type. payload: for kind 4 the bytes after the
    target's NUL; for kind 5 the value's whole length, 49 to 52, as one byte;
    for kind 6 the position and change bytes; for kinds 7 to 9 the bytes."""
    out = bytes([kind]) if reg_type is None else bytes([0x80 + (kind - 8) % 10, reg_type])
    if kind == 4:
        assert len(payload) < 40
        out += bytes([len(payload)]) + payload
    elif kind == 5:
        assert len(payload) == 1 and 49 <= payload[0] <= 52
        out += bytes([payload[0] - 49])
    elif kind == 6:
        assert len(payload) == 2
        out += payload
    elif kind >= 7:
        assert len(payload) < 64
        out += bytes([len(payload)]) + payload
    else:
        assert payload == b""
    return out


TARGET_VALUE = value(1)


def queue(name, driver=TARGET_VALUE, read_error=None):
    return name + driver + (b"\0" if read_error is None else b"\xf0" + error_code(read_error))


def registry(queues, enum_errors=(), removals=(), open_error=None, environment=0):
    """enum_errors: (index, code); removals: (after index, position)."""
    out = b"\0" if open_error is None else b"\xf0" + error_code(open_error)
    out += bytes([environment, len(queues)]) + b"".join(queues)
    out += bytes([len(enum_errors)]) + b"".join(bytes([i]) + error_code(c) for i, c in enum_errors)
    out += bytes([len(removals)]) + b"".join(bytes([i, p]) for i, p in removals)
    return out


write("queue_scan", "targets-hostile-names-and-wrong-values",
      registry([queue(short_name(0)), queue(hostile_name(1)), queue(raw_name(b"Lab")),
                queue(raw_name(b"Dw"), value(1, reg_type=REG_DWORD)),
                queue(raw_name(b"Long50"), value(5, bytes([50]))),
                queue(raw_name(b"Long51"), value(5, bytes([51]))),
                queue(raw_name(b"x%P%"), value(4, b"abc")),
                queue(raw_name(b"Read"), read_error=5)]))
write("queue_scan", "enumeration-error-and-removal",
      registry([queue(short_name(n)) for n in range(5)],
               enum_errors=[(1, 234), (4, 5)], removals=[(0, 2)]))
write("queue_scan", "key-cannot-be-opened",
      registry([queue(short_name(0)), queue(short_name(1))], open_error=5, environment=1))
write("queue_scan", "no-interpreter",
      registry([queue(short_name(0)), queue(short_name(1))], environment=3))
# Names of 259 bytes (fits the 260-byte buffer with its NUL) and 260 bytes
# (ERROR_MORE_DATA: passed over), then a target queue that must still be found.
write("queue_scan", "long-names",
      registry([queue(long_name(259)), queue(long_name(260)), queue(short_name(0))]))

# image_reader: whole BMP files. The helpers write the headers the way BITMAPINFOHEADER and
# the OS/2 1.x BITMAPCOREHEADER lay them out; pixel values are packed into rows the leftmost
# pixel first in the high bits, and each row padded to 4 bytes. (The other image_reader seeds
# were written before this script knew the format.)


def pack_rows(width, height, bits, value):
    """The stored rows of value(x, y) (y counted in storage order), bits per pixel each."""
    out = b""
    for y in range(height):
        row = 0
        for x in range(width):
            row = row << bits | value(x, y)
        row_bits = width * bits
        row_bytes = (row_bits + 7) // 8
        row <<= row_bytes * 8 - row_bits
        stride = (row_bits + 31) // 32 * 4
        out += row.to_bytes(row_bytes, "big") + bytes(stride - row_bytes)
    return out


def bmp_file(width, height, bits, pixels, palette=(), compression=0, masks=(), colours_used=0,
             core=False, pixels_per_metre=2835):
    """palette: (red, green, blue) entries, stored blue first as RGBQUADs, or as RGBTRIPLEs
    after a core header; masks follow a 40-byte info header."""
    if core:
        header = struct.pack("<IHHHH", 12, width, height, 1, bits)
        table = b"".join(bytes([b, g, r]) for r, g, b in palette)
    else:
        header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression,
                             len(pixels), pixels_per_metre, pixels_per_metre, colours_used, 0)
        header += b"".join(struct.pack("<I", mask) for mask in masks)
        table = b"".join(bytes([b, g, r, 0]) for r, g, b in palette)
    offset = 14 + len(header) + len(table)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + table +
            pixels)


BLACK_AND_WHITE = [(0, 0, 0), (255, 255, 255)]
COLOURS_16 = [(200 - 7 * i, 90 + 5 * i, 3 * i + 1) for i in range(16)]
COLOURS_256 = [((200 - 7 * i) % 256, (90 + 5 * i) % 256, (3 * i + 1) % 256) for i in range(256)]

write("image_reader", "bmp-1-bit-monochrome-13x3",
      bmp_file(13, 3, 1, pack_rows(13, 3, 1, lambda x, y: (x // 3 + y) % 2), BLACK_AND_WHITE))
write("image_reader", "bmp-4-bit-colour-palette-top-down-7x3",
      bmp_file(7, -3, 4, pack_rows(7, 3, 4, lambda x, y: (x * 5 + y) % 16), COLOURS_16))
write("image_reader", "bmp-4-bit-index-past-a-5-entry-palette",
      bmp_file(3, 2, 4, pack_rows(3, 2, 4, lambda x, y: 9 if (x, y) == (2, 1) else x),
               COLOURS_16[:5], colours_used=5))
write("image_reader", "bmp-8-colour-palette-3x2",
      bmp_file(3, 2, 8, pack_rows(3, 2, 8, lambda x, y: x * 80 + y), COLOURS_256))
write("image_reader", "bmp-16-565-bitfields",
      bmp_file(3, 1, 16, bytes([0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0, 0]), compression=3,
               masks=(0xF800, 0x07E0, 0x001F)))
write("image_reader", "bmp-rle8-refused",
      bmp_file(2, 2, 8, bytes([2, 1, 0, 0, 2, 0, 0, 1]), BLACK_AND_WHITE, compression=1,
               colours_used=2))
write("image_reader", "bmp-os2-core-1-bit-13x2",
      bmp_file(13, 2, 1, pack_rows(13, 2, 1, lambda x, y: (x + y) % 2), BLACK_AND_WHITE,
               core=True))
write("image_reader", "bmp-os2-core-8-bit-colour-3x2",
      bmp_file(3, 2, 8, pack_rows(3, 2, 8, lambda x, y: x * 80 + y), COLOURS_256, core=True))
write("image_reader", "bmp-os2-core-24-bit-3x2",
      bmp_file(3, 2, 24, pack_rows(9, 2, 8, lambda x, y: (x * 29 + y * 7) % 256), core=True))
