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
if has sse4_2 ssse3 popcnt; then
    levels="$levels sse4"
fi
if has avx2 bmi1 bmi2 popcnt; then
    levels="$levels avx2"
    if has avx512f avx512bw avx512vl avx512vbmi; then
        levels="$levels avx512"
    fi
fi

# The photograph as a PPM too, for the benchmarks that read one.
djpeg "$backgrounds/rhythm.jpg" > "$build/photo.ppm"

# The photograph: the 3840 x 2400 "rhythm" wallpaper; the page's figures come
# from two others of the same package. Each level is compared with the code
# libjpeg-turbo runs on a processor of the same kind: the portable level,
# what a processor without SIMD support gets, with its scalar code
# (JSIMD_FORCENONE=1); the sse4 level with its SSE2 code (JSIMD_FORCESSE2=1),
# all it has below AVX2; the AVX2 and AVX-512 levels with its best code.
rm -f "$build/bench.csv"
for level in $levels; do
    case $level in
        portable) turbo=JSIMD_FORCENONE=1 ;;
        sse4) turbo=JSIMD_FORCESSE2=1 ;;
        *) turbo= ;;
    esac
    env QUARNEL_CPU_LEVEL=$level $turbo \
        "$build/quarnel-bench" "$build/page.ppm" "$backgrounds/rhythm.jpg" \
        "$backgrounds/string.jpg" "$backgrounds/the-mouse.jpg" \
        --csv "$build/bench.csv" ${BENCH_ROUNDS:+--rounds $BENCH_ROUNDS} | tee "$build/bench-$level.txt"
    echo
done

# The band interface under the schedules its callers give (band heights and
# output rooms), per level, against one band with room for the whole stream.
for level in $levels; do
    env QUARNEL_CPU_LEVEL=$level "$build/quarnel-band-bench" "$build/page.ppm" \
        ${BENCH_ROUNDS:+--rounds $BENCH_ROUNDS} | tee "$build/bench-bands-$level.txt"
    echo
done

# One image in segments, at the best level: the work the split adds, the
# serial part, and threads (the machine's core count is in the title).
for image in "$build/page.ppm" "$build/photo.ppm"; do
    "$build/quarnel-segments-bench" "$image" ${BENCH_ROUNDS:+--rounds $BENCH_ROUNDS} \
        | tee "$build/bench-segments-$(basename "$image" .ppm).txt"
    echo
done

# The transform stage on its own, per level: the floor under each level's
# time per block.
"$build/quarnel-stage-bench" | tee "$build/bench-stages.txt"
echo

/usr/bin/python3 "$here/plot_bench.py" "$build/bench.csv" "$docs/performance.png"
