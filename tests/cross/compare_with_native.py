"""Compares a cross-built Quarnel with the native build, byte for byte.

Usage:
  compare_with_native.py parity CROSS_PARITY NATIVE_PARITY WORK_DIR -- EMULATOR...
  compare_with_native.py tool CROSS_TOOL NATIVE_TOOL WORK_DIR -- EMULATOR...

parity: the parity program prints one line per request (status, length and a
hash of the output buffer, failing requests included); both builds must print
the same lines.
tool: quarnel-encode encodes the built-in chart and one image of every input
format (PPM, PGM, bottom-up 16-, 24- and 32-bit BMP, top-down BMP) at every
chroma sampling; both builds must write the same files.

The cross build's programs run through EMULATOR (for example qemu-aarch64 -L
/usr/aarch64-linux-gnu).
"""
import os
import re
import struct
import subprocess
import sys


def fail(message):
    print(f"cross build against native: {message}", file=sys.stderr)
    sys.exit(1)


def run(command):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True)
    if result.returncode != 0:
        fail(f"{' '.join(command)} exited with {result.returncode}: "
             f"{result.stderr.decode(errors='replace').strip()}")
    return result.stdout


# Test images from integer arithmetic only: edges, gradients and odd sizes, so
# that partial MCUs and every sampling's edge repetition are exercised.
def colour_at(x, y):
    return ((x * 7 + y * 3) & 255, ((x * y) >> 3) & 255, ((x ^ y) * 5) & 255)


def write_ppm(path, width, height):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes(colour_at(x, y))
    with open(path, "wb") as file:
        file.write(b"P6\n%d %d\n255\n" % (width, height) + pixels)


def write_pgm(path, width, height):
    pixels = bytes(((x * 11) ^ (y * 5)) & 255 for y in range(height) for x in range(width))
    with open(path, "wb") as file:
        file.write(b"P5\n%d %d\n255\n" % (width, height) + pixels)


def bmp_pixel(bits, red, green, blue):
    if bits == 16:  # 5-5-5
        return struct.pack("<H", ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3))
    if bits == 24:
        return bytes((blue, green, red))
    return bytes((blue, green, red, 0))


def write_bmp(path, width, height, bits, top_down=False):
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for y in range(height):  # y = 0 is the top row of the picture
        row = bytearray()
        for x in range(width):
            row += bmp_pixel(bits, *colour_at(x, y))
        rows.append(bytes(row.ljust(stride, b"\0")))
    stored = rows if top_down else rows[::-1]
    data = b"".join(stored)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0,
                       len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    with open(path, "wb") as file:
        file.write(header + info + data)


def compare_parity(cross, native, work_dir, emulator):
    cross_lines = run(emulator + [cross])
    native_lines = run([native])
    if not native_lines:
        fail("the native parity program printed nothing")
    with open(os.path.join(work_dir, "parity-cross.txt"), "wb") as file:
        file.write(cross_lines)
    with open(os.path.join(work_dir, "parity-native.txt"), "wb") as file:
        file.write(native_lines)
    if cross_lines != native_lines:
        for number, (a, b) in enumerate(zip(cross_lines.splitlines(), native_lines.splitlines())):
            if a != b:
                fail(f"request {number + 1} differs:\n  cross:  {a.decode()}\n  native: {b.decode()}")
        fail("the two programs printed a different number of requests")
    print(f"parity: {len(native_lines.splitlines())} requests give the same results")


def compare_tool(cross, native, work_dir, emulator):
    inputs = {
        "colour.ppm": lambda path: write_ppm(path, 257, 183),
        "grey.pgm": lambda path: write_pgm(path, 131, 77),
        "bottom-up-16.bmp": lambda path: write_bmp(path, 97, 41, 16),
        "bottom-up-24.bmp": lambda path: write_bmp(path, 200, 150, 24),
        "bottom-up-32.bmp": lambda path: write_bmp(path, 63, 70, 32),
        "top-down-24.bmp": lambda path: write_bmp(path, 45, 33, 24, top_down=True),
    }
    for name, write in inputs.items():
        write(os.path.join(work_dir, name))

    # The built-in chart: made when there is no input file, or asked for with --chart.
    help_text = run([native, "--help"]).decode(errors="replace")
    chart = ["--chart"] if re.search(r"--chart(?![-\w])", help_text) else []
    requests = []
    for sampling in ("420", "422", "444"):
        requests.append((f"chart-{sampling}", chart + ["--chart-size", "850x1100", "-s", sampling]))
        for name in inputs:
            if name != "grey.pgm":
                requests.append((f"{name}-{sampling}", ["-s", sampling, name]))
    requests.append(("grey.pgm", ["grey.pgm"]))
    for quality in ("1", "50", "100"):
        requests.append((f"colour.ppm-q{quality}", ["-q", quality, "colour.ppm"]))

    os.chdir(work_dir)
    for label, arguments in requests:
        native_out, cross_out = f"{label}.native.jpg", f"{label}.cross.jpg"
        run([native, "-o", native_out] + arguments)
        run(emulator + [cross, "-o", cross_out] + arguments)
        with open(native_out, "rb") as file:
            expected = file.read()
        with open(cross_out, "rb") as file:
            actual = file.read()
        if not expected.startswith(b"\xff\xd8") or not expected.endswith(b"\xff\xd9"):
            fail(f"{label}: the native build wrote no JPEG stream")
        if actual != expected:
            fail(f"{label}: the cross build wrote {len(actual)} bytes, the native build "
                 f"{len(expected)}, and they differ")
    print(f"quarnel-encode: {len(requests)} encodes give the same bytes")


def main():
    if len(sys.argv) < 6 or sys.argv[5] != "--" or sys.argv[1] not in ("parity", "tool"):
        fail(__doc__.strip())
    mode, cross, native, work_dir = sys.argv[1:5]
    emulator = sys.argv[6:]
    for program in (cross, native):
        if not os.path.isfile(program):
            fail(f"missing {program} (the native preset must be built first)")
    os.makedirs(work_dir, exist_ok=True)
    cross, native = os.path.abspath(cross), os.path.abspath(native)
    if mode == "parity":
        compare_parity(cross, native, work_dir, emulator)
    else:
        compare_tool(cross, native, work_dir, emulator)


main()
