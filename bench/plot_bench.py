"""Plots Quarnel's speed relative to libjpeg-turbo per case and CPU level:
bench.csv (one block of rows per level) -> PNG."""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

COLOURS = {"portable": "#999999", "avx2": "#1f77b4", "avx512": "#2ca02c"}


def main(csv_path, png_path):
    with open(csv_path, newline="") as f:
        rows = list(csv.DictReader(f))
    levels = list(dict.fromkeys(r["level"] for r in rows))
    cases = list(dict.fromkeys((r["image"], r["format"]) for r in rows))
    width = 0.8 / max(1, len(levels))
    fig, ax = plt.subplots(figsize=(12, 5))
    for i, level in enumerate(levels):
        ratio = {(r["image"], r["format"]): float(r["write"]) / float(r["turbo"])
                 for r in rows if r["level"] == level}
        code = next(r["turbo_code"] for r in rows if r["level"] == level)
        xs = [n + (i - (len(levels) - 1) / 2) * width for n in range(len(cases))]
        ax.bar(xs, [ratio.get(c, 0) for c in cases], width,
               label=f"{level} (vs libjpeg-turbo {code})",
               color=COLOURS.get(level, "#d62728"))
    ax.axhline(1.0, color="black", linewidth=0.8)
    ax.axhline(2.0, color="black", linewidth=0.8, linestyle="--")
    ax.set_xticks(range(len(cases)))
    ax.set_xticklabels([f"{image}\n{fmt}" for image, fmt in cases], fontsize=8)
    ax.set_ylabel("writing pass speed / libjpeg-turbo speed")
    ax.set_title("Quarnel vs libjpeg-turbo per CPU level, quality 85, accurate integer DCT")
    ax.set_ylim(0, max(2.5, ax.get_ylim()[1] * 1.15))
    ax.legend(loc="upper left", ncol=3, fontsize=8)
    ax.grid(axis="y", alpha=0.3)
    fig.tight_layout()
    fig.savefig(png_path, dpi=100)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
