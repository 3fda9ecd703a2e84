#!/bin/sh
# Renders the benchmark page with Ghostscript, runs the benchmark and plots
# its results. Usage: run_bench.sh BUILD_DIR DOCS_DIR
set -eu
build=$1
docs=$2
here=$(dirname "$0")
backgrounds=/usr/share/backgrounds

# The report page at 300 dpi on A4: 2480 x 3508 pixels.
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -sPAPERSIZE=a4 -dFIXEDMEDIA \
   -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile="$build/page.ppm" "$here/page.ps"

# The photograph: the 3840 x 2400 "rhythm" wallpaper; the page's figures come
# from two others of the same package.
"$build/quarnel-bench" "$build/page.ppm" "$backgrounds/rhythm.jpg" \
    "$backgrounds/string.jpg" "$backgrounds/the-mouse.jpg" \
    --csv "$build/bench.csv" ${BENCH_ROUNDS:+--rounds $BENCH_ROUNDS} | tee "$build/bench.txt"

/usr/bin/python3 "$here/plot_bench.py" "$build/bench.csv" "$docs/performance.png"
