#!/bin/sh
# Renders the benchmark page with Ghostscript, runs the benchmark once per CPU
# level this machine has (QUARNEL_CPU_LEVEL) and plots the results.
# Usage: run_bench.sh BUILD_DIR DOCS_DIR
set -eu
build=$1
docs=$2
here=$(dirname "$0")
backgrounds=/usr/share/backgrounds

# The report page at 300 dpi on A4: 2480 x 3508 pixels.
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -sPAPERSIZE=a4 -dFIXEDMEDIA \
   -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile="$build/page.ppm" "$here/page.ps"

# The levels the processor has, from the kernel's flags: the library would
# only cap a level the machine lacks, so such a run would repeat a lower one.
# (LZCNT, which the AVX2 level also needs, comes with every AVX2 processor;
# some virtual machines do not show its flag, abm.)
flags=$(grep -m1 '^flags' /proc/cpuinfo || true)
has() {
    for flag in "$@"; do
        case " $flags " in *" $flag "*) ;; *) return 1 ;; esac
    done
}
levels=portable
if has avx2 bmi1 bmi2 popcnt; then
    levels="$levels avx2"
    if has avx512f avx512bw avx512vl avx512vbmi; then
        levels="$levels avx512"
    fi
fi

# The photograph: the 3840 x 2400 "rhythm" wallpaper; the page's figures come
# from two others of the same package. The portable level is compared with
# libjpeg-turbo's own scalar code (JSIMD_FORCENONE=1), the vector levels with
# its SIMD code.
rm -f "$build/bench.csv"
for level in $levels; do
    if [ "$level" = portable ]; then scalar=1; else scalar=; fi
    env QUARNEL_CPU_LEVEL=$level ${scalar:+JSIMD_FORCENONE=1} \
        "$build/quarnel-bench" "$build/page.ppm" "$backgrounds/rhythm.jpg" \
        "$backgrounds/string.jpg" "$backgrounds/the-mouse.jpg" \
        --csv "$build/bench.csv" ${BENCH_ROUNDS:+--rounds $BENCH_ROUNDS} | tee "$build/bench-$level.txt"
    echo
done

# The transform stage on its own, per level: the floor under each level's
# time per block.
"$build/quarnel-stage-bench" | tee "$build/bench-stages.txt"
echo

/usr/bin/python3 "$here/plot_bench.py" "$build/bench.csv" "$docs/performance.png"
