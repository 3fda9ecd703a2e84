"""Plots the benchmark's megapixels per second per case: bench.csv -> PNG."""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def main(csv_path, png_path):
    with open(csv_path, newline="") as f:
        rows = list(csv.DictReader(f))
    labels = [f"{r['image']}\n{r['format']}" for r in rows]
    series = [("libjpeg-turbo", "turbo", "#999999"),
              ("Quarnel writing", "write", "#1f77b4"),
              ("Quarnel counting", "count", "#2ca02c")]
    width = 0.27
    fig, ax = plt.subplots(figsize=(12, 5))
    for i, (name, key, colour) in enumerate(series):
        xs = [n + (i - 1) * width for n in range(len(rows))]
        ax.bar(xs, [float(r[key]) for r in rows], width, label=name, color=colour)
    ax.set_xticks(range(len(rows)))
    ax.set_xticklabels(labels, fontsize=8)
    ax.set_ylabel("megapixels per second (one thread)")
    ax.set_title("JPEG encoding speed, quality 85, accurate integer DCT")
    ax.legend()
    ax.grid(axis="y", alpha=0.3)
    fig.tight_layout()
    fig.savefig(png_path, dpi=100)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
