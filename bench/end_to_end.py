#!/usr/bin/python3
"""Helpers of run_end_to_end.sh.

  end_to_end.py bmp IN.ppm OUT.bmp bottom-up|top-down
      writes the binary PPM IN.ppm as an uncompressed 24-bit BMP (blue first,
      rows padded to 4 bytes, 2835 pixels per metre = 72 dpi).
  end_to_end.py tile IN.ppm OUT.ppm COLUMNS ROWS
      writes the binary PPM IN.ppm repeated COLUMNS times across and ROWS times
      down, a large input made from a small one.
  end_to_end.py table RESULTS_DIR OUT.md
      reads the hyperfine JSON exports and peak-memory files of a run and writes
      the Markdown table of medians.
  end_to_end.py large-table RESULTS_DIR OUT.md
      reads the large-input runs (RESULTS_DIR/large.txt: name, input bytes,
      source, then seconds and peak KiB of quarnel-encode and of cjpeg) and writes
      their Markdown table.
"""
import json
import os
import statistics
import struct
import sys


def read_ppm(path):
    with open(path, "rb") as file:
        data = file.read()
    fields = []
    position = 2
    while len(fields) < 3:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        start = position
        while data[position:position + 1].isdigit():
            position += 1
        fields.append(int(data[start:position]))
    width, height, maxval = fields
    assert data[:2] == b"P6" and maxval == 255, "binary 8-bit PPM expected"
    return width, height, memoryview(data)[position + 1:position + 1 + width * height * 3]


def write_bmp(ppm_path, bmp_path, order):
    width, height, samples = read_ppm(ppm_path)
    row_bytes = width * 3
    stride = (row_bytes + 3) // 4 * 4
    padding = bytes(stride - row_bytes)
    pixels_per_metre = 2835
    with open(bmp_path, "wb") as file:
        file.write(b"BM" + struct.pack("<IHHI", 54 + stride * height, 0, 0, 54))
        stored_height = height if order == "bottom-up" else -height
        file.write(struct.pack("<IiiHHIIiiII", 40, width, stored_height, 1, 24, 0,
                               stride * height, pixels_per_metre, pixels_per_metre, 0, 0))
        rows = range(height - 1, -1, -1) if order == "bottom-up" else range(height)
        for y in rows:
            row = bytearray(samples[y * row_bytes:(y + 1) * row_bytes])
            row[0::3], row[2::3] = row[2::3], row[0::3]
            file.write(row)
            file.write(padding)


def tile(ppm_path, out_path, columns, rows):
    width, height, samples = read_ppm(ppm_path)
    row_bytes = width * 3
    with open(out_path, "wb") as file:
        file.write(b"P6\n%d %d\n255\n" % (width * columns, height * rows))
        for _ in range(rows):
            for y in range(height):
                file.write(bytes(samples[y * row_bytes:(y + 1) * row_bytes]) * columns)


def large_table(results, out_path):
    lines = ["| input | MB | read from | quarnel-encode s | cjpeg s | speed-up | "
             "quarnel-encode peak MiB | cjpeg peak MiB |",
             "|---|---:|---|---:|---:|---:|---:|---:|"]
    with open(os.path.join(results, "large.txt")) as file:
        for line in file.read().splitlines():
            name, input_bytes, source, quarnel_s, quarnel_kib, cjpeg_s, cjpeg_kib = line.split("\t")
            lines.append("| %s | %.0f | %s | %.2f | %.2f | %.2f | %.1f | %.1f |" % (
                name, int(input_bytes) / 1e6, source, float(quarnel_s),
                float(cjpeg_s), float(cjpeg_s) / float(quarnel_s), int(quarnel_kib) / 1024,
                int(cjpeg_kib) / 1024))
    with open(out_path, "w") as file:
        file.write("\n".join(lines) + "\n")


def peak_kib(path):
    with open(path) as file:
        return int(file.read().split()[0])


def table(results, out_path):
    with open(os.path.join(results, "cases.txt")) as file:
        cases = [line.split("\t") for line in file.read().splitlines()]
    lines = ["| image | input | MB | sampling | quarnel-encode ms | cjpeg ms | speed-up | "
             "quarnel-encode peak MiB | cjpeg peak MiB | output MB |",
             "|---|---|---:|---|---:|---:|---:|---:|---:|---:|"]
    for name, image, kind, sampling, input_path, output_path in cases:
        times = {"quarnel": [], "cjpeg": []}
        for entry in sorted(os.listdir(results)):
            if entry.startswith(name + ".round") and entry.endswith(".json"):
                with open(os.path.join(results, entry)) as file:
                    runs = json.load(file)["results"]
                times["quarnel"] += runs[0]["times"]
                times["cjpeg"] += runs[1]["times"]
        quarnel = statistics.median(times["quarnel"]) * 1e3
        cjpeg = statistics.median(times["cjpeg"]) * 1e3
        lines.append("| %s | %s | %.1f | %s | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |" % (
            image, kind, os.path.getsize(input_path) / 1e6, sampling, quarnel, cjpeg,
            cjpeg / quarnel, peak_kib(os.path.join(results, name + ".quarnel.rss")) / 1024,
            peak_kib(os.path.join(results, name + ".cjpeg.rss")) / 1024,
            os.path.getsize(output_path) / 1e6))
    with open(out_path, "w") as file:
        file.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "bmp":
        write_bmp(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "tile":
        tile(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    elif sys.argv[1] == "table":
        table(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "large-table":
        large_table(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
