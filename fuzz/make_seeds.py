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

# package_listing: flags (1: repeat the listing, 2: the listing command cannot
# start), repeat count, then the listing as the pipe delivers it.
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
write("package_listing", "listing-cannot-start", b"\x02\x00" + listing(block(b"oem11.inf")))

# queue_scan: open result, environment flags, queue count, then per queue a
# name, a value and an optional read error; enumeration errors; removals.
def queue(name_kind, name=b"", value_kind=1, value=b"", error=0):
    out = bytes([name_kind])
    if name_kind % 8 >= 3:
        out += bytes([len(name)]) + name
    elif name_kind % 8 == 2:
        out += bytes([len(name)])
    return out + bytes([value_kind]) + value + bytes([error])


write("queue_scan", "targets-hostile-names-and-wrong-values",
      bytes([0, 0, 6]) + queue(0) + queue(1 | 8) + queue(3, b"Lab", 1) + queue(3, b"Dw", 0x80 | 1, b"\x04") +
      queue(3, b"Long", 5, b"\x02") + queue(3 + 8, b"x%P%", 4, b"\x03abc") + b"\0\0")
write("queue_scan", "enumeration-error-and-removal",
      bytes([0, 0, 4]) + queue(0) + queue(8) + queue(16) + queue(24) +
      bytes([1, 2, 3]) + bytes([1, 1, 2]))
write("queue_scan", "key-cannot-be-opened", bytes([0xF0, 1, 0, 2]) + queue(0))
write("queue_scan", "no-interpreter", bytes([0, 3, 2]) + queue(0) + queue(8) + b"\0\0")
write("queue_scan", "long-names", bytes([0, 0, 3]) + queue(2, b"\x04") + queue(2, b"\x05") + queue(0) + b"\0\0")
