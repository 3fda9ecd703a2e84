"""Plots Quarnel's speed relative to libjpeg-turbo per case and CPU level, and
the band interface's speed relative to Jpeg_EncodeStart:
bench.csv (one block of rows per level) -> PNG."""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

COLOURS = {"portable": "#999999", "sse4": "#ff7f0e", "avx2": "#1f77b4", "avx512": "#2ca02c"}
# The band interface's goals: its speed over Jpeg_EncodeStart's.
WHOLE_BAND_GOAL = 0.98
SIXTEEN_ROW_GOAL = 0.95


def bar_offsets(count, bars, width):
    """The x positions of bar `bars[i]` of `len(bars)` beside each of `count` cases."""
    return [[n + (i - (len(bars) - 1) / 2) * width for n in range(count)]
            for i in range(len(bars))]


def plot_against_turbo(ax, rows, levels, cases):
    width = 0.8 / max(1, len(levels))
    for xs, level in zip(bar_offsets(len(cases), levels, width), levels):
        ratio = {(r["image"], r["format"]): float(r["write"]) / float(r["turbo"])
                 for r in rows if r["level"] == level}
        code = next(r["turbo_code"] for r in rows if r["level"] == level)
        ax.bar(xs, [ratio.get(c, 0) for c in cases], width,
               label=(f"{level}: no SIMD (vs libjpeg-turbo {code})" if level == "portable"
                      else f"{level} (vs libjpeg-turbo {code})"),
               color=COLOURS.get(level, "#d62728"))
    ax.axhline(1.0, color="black", linewidth=0.8)
    ax.axhline(1.5, color="black", linewidth=0.8, linestyle=":")
    ax.axhline(2.0, color="black", linewidth=0.8, linestyle="--")
    ax.set_ylabel("writing pass speed / libjpeg-turbo speed")
    ax.set_title("Quarnel vs libjpeg-turbo per CPU level, quality 85, accurate integer DCT")
    ax.set_ylim(0, max(2.5, ax.get_ylim()[1] * 1.15))
    ax.legend(loc="upper left", ncol=3, fontsize=8)


def plot_bands(ax, rows, levels, cases):
    """One band (hatched) and 16-row bands (solid) per level."""
    bars = [(level, column) for level in levels for column in ("band_whole", "band_16")]
    width = 0.8 / max(1, len(bars))
    lowest, highest = 1.0, 1.0
    for xs, (level, column) in zip(bar_offsets(len(cases), bars, width), bars):
        ratio = {(r["image"], r["format"]): float(r[column]) / float(r["write"])
                 for r in rows if r["level"] == level}
        heights = [ratio.get(c, 0) for c in cases]
        lowest = min([lowest] + [h for h in heights if h > 0])
        highest = max([highest] + heights)
        whole = column == "band_whole"
        ax.bar(xs, heights, width, color=COLOURS.get(level, "#d62728"),
               hatch="//" if whole else None, edgecolor="white" if whole else None,
               label=f"{level}, {'one band' if whole else '16-row bands'}")
    ax.axhline(WHOLE_BAND_GOAL, color="black", linewidth=0.8, linestyle="--")
    ax.axhline(SIXTEEN_ROW_GOAL, color="black", linewidth=0.8, linestyle=":")
    ax.set_ylabel("Quarnel_EncodeRows speed / Jpeg_EncodeStart speed")
    ax.set_title("The band interface against Jpeg_EncodeStart (goals: 0.98 one band, "
                 "0.95 in 16-row bands)")
    ax.set_ylim(min(0.9, lowest - 0.02), max(1.06, highest + 0.02))
    ax.legend(loc="upper left", ncol=len(levels), fontsize=8)


def main(csv_path, png_path):
    with open(csv_path, newline="") as f:
        rows = list(csv.DictReader(f))
    levels = list(dict.fromkeys(r["level"] for r in rows))
    cases = list(dict.fromkeys((r["image"], r["format"]) for r in rows))
    with_bands = all(r.get("band_whole") and r.get("band_16") for r in rows)
    fig, axes = plt.subplots(2 if with_bands else 1, 1, squeeze=False,
                             figsize=(12, 10 if with_bands else 5))
    plot_against_turbo(axes[0][0], rows, levels, cases)
    if with_bands:
        plot_bands(axes[1][0], rows, levels, cases)
    for (ax,) in axes:
        ax.set_xticks(range(len(cases)))
        ax.set_xticklabels([f"{image}\n{fmt}" for image, fmt in cases], fontsize=8)
        ax.grid(axis="y", alpha=0.3)
    fig.tight_layout()
    fig.savefig(png_path, dpi=100)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
