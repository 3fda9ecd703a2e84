#!/bin/sh
# Times quarnel-encode against cjpeg (libjpeg-turbo) from file to file and writes the table into
# the "quarnel-encode against cjpeg" section of DOCS_DIR/performance.md.
# Usage: run_end_to_end.sh QUARNEL_ENCODE WORK_DIR [DOCS_DIR]
#
# Images: the report page rendered by Ghostscript from bench/page.ps (2479 x 3508, 300 dpi)
# and the 3840 x 2400 "rhythm" wallpaper of ukui-wallpapers decoded by djpeg, each as a binary
# PPM, a binary PGM, a bottom-up and a top-down 24-bit BMP. Every case runs ROUNDS (default 3)
# rounds of hyperfine, each round running both encoders RUNS (default 5) times after one
# warm-up, so that the two alternate over the run; the table gives the median of all runs.
# The files stay in the page cache: each is read in the warm-up before it is timed.
#
# Then peak memory on a large input: the photo tiled 3 x 3 (11520 x 7200, 249 MB as a PPM,
# generated here and not kept), as a PPM read from the file and from a pipe, and as a bottom-up
# BMP, one run of each encoder (after one reading of the file) under /usr/bin/time.
set -eu
tool=$(realpath "$1")
work=$2
docs=${3:-}
rounds=${ROUNDS:-3}
runs=${RUNS:-5}
quality=85
here=$(cd "$(dirname "$0")" && pwd)
backgrounds=/usr/share/backgrounds
results=$work/results
mkdir -p "$work" "$results"
rm -f "$results"/*

gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -sPAPERSIZE=a4 -dFIXEDMEDIA \
   -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile="$work/page.ppm" "$here/page.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r300 -sPAPERSIZE=a4 -dFIXEDMEDIA \
   -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile="$work/page.pgm" "$here/page.ps"
djpeg -pnm -outfile "$work/photo.ppm" "$backgrounds/rhythm.jpg"
djpeg -pnm -grayscale -outfile "$work/photo.pgm" "$backgrounds/rhythm.jpg"
for image in page photo; do
    for order in bottom-up top-down; do
        /usr/bin/python3 "$here/end_to_end.py" bmp "$work/$image.ppm" "$work/$image-$order.bmp" \
            "$order"
    done
done

# run_case NAME IMAGE KIND SAMPLING INPUT CJPEG_INPUT QUARNEL_OPTIONS CJPEG_OPTIONS
run_case() {
    name=$1 image=$2 kind=$3 sampling=$4 input=$5 cjpeg_input=$6 quarnel_options=$7
    cjpeg_options=$8
    quarnel_command="$tool -j 1 -q $quality $quarnel_options -o $work/out-quarnel.jpg $input"
    cjpeg_command="cjpeg -quality $quality -dct int $cjpeg_options -outfile $work/out-cjpeg.jpg $cjpeg_input"
    round=1
    while [ "$round" -le "$rounds" ]; do
        hyperfine -N --style none --warmup 1 --runs "$runs" \
            --export-json "$results/$name.round$round.json" \
            "$quarnel_command" "$cjpeg_command" >/dev/null
        round=$((round + 1))
    done
    /usr/bin/time -f %M -o "$results/$name.quarnel.rss" $quarnel_command
    /usr/bin/time -f %M -o "$results/$name.cjpeg.rss" $cjpeg_command
    cp "$work/out-quarnel.jpg" "$results/$name.jpg"
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$image" "$kind" "$sampling" "$input" \
        "$results/$name.jpg" >>"$results/cases.txt"
    echo "$quarnel_command" >>"$results/commands.txt"
    echo "$cjpeg_command" >>"$results/commands.txt"
}

for image in page photo; do
    for kind in bottom-up-bmp top-down-bmp ppm; do
        case $kind in
            bottom-up-bmp) input=$work/$image-bottom-up.bmp ;;
            top-down-bmp) input=$work/$image-top-down.bmp ;;
            ppm) input=$work/$image.ppm ;;
        esac
        for sampling in 420 422 444; do
            case $sampling in
                420) factors=2x2 label=4:2:0 ;;
                422) factors=2x1 label=4:2:2 ;;
                444) factors=1x1 label=4:4:4 ;;
            esac
            echo "=== $image $kind $sampling ==="
            # cjpeg reads no top-down BMP ("Empty BMP image"): it gets the same pixels bottom-up.
            cjpeg_input=$input
            [ "$kind" != top-down-bmp ] || cjpeg_input=$work/$image-bottom-up.bmp
            run_case "$image-$kind-$sampling" "$image" "$kind" "$label" "$input" \
                "$cjpeg_input" "-s $sampling" "-sample $factors"
        done
    done
    echo "=== $image pgm grey ==="
    run_case "$image-pgm" "$image" pgm grey "$work/$image.pgm" "$work/$image.pgm" "" ""
done

/usr/bin/python3 "$here/end_to_end.py" table "$results" "$results/table.md"
cat "$results/table.md"

# run_large NAME INPUT SOURCE QUARNEL_OPTIONS CJPEG_OPTIONS: one run of each encoder at 4:2:0,
# its elapsed seconds and peak resident set (KiB) appended to large.txt. SOURCE "pipe" feeds
# the input through cat; /usr/bin/time measures the encoder alone.
run_large() {
    name=$1 input=$2 source=$3
    cat "$input" >/dev/null
    for encoder in quarnel cjpeg; do
        case $encoder in
            quarnel) command="$tool -j 1 -q $quality -s 420 -o $work/out-large.jpg" ;;
            cjpeg) command="cjpeg -quality $quality -dct int -sample 2x2 -outfile $work/out-large.jpg" ;;
        esac
        if [ "$source" = pipe ]; then
            cat "$input" | /usr/bin/time -f '%e %M' -o "$results/large.$encoder" $command
        else
            /usr/bin/time -f '%e %M' -o "$results/large.$encoder" $command "$input"
        fi
    done
    read -r quarnel_s quarnel_kib <"$results/large.quarnel"
    read -r cjpeg_s cjpeg_kib <"$results/large.cjpeg"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$(wc -c <"$input")" "$source" \
        "$quarnel_s" "$quarnel_kib" "$cjpeg_s" "$cjpeg_kib" >>"$results/large.txt"
}

echo "=== large inputs ==="
/usr/bin/python3 "$here/end_to_end.py" tile "$work/photo.ppm" "$work/large.ppm" 3 3
/usr/bin/python3 "$here/end_to_end.py" bmp "$work/large.ppm" "$work/large-bottom-up.bmp" bottom-up
run_large "photo 3 x 3, PPM" "$work/large.ppm" file
run_large "photo 3 x 3, PPM" "$work/large.ppm" pipe
run_large "photo 3 x 3, bottom-up BMP" "$work/large-bottom-up.bmp" file
# One file on several threads (-j K, its rows shared): the page and the large PPM, against cjpeg.
threads_md=$results/threads.md
cores=$(nproc)
{
    echo "| input | cjpeg | $(for k in 1 2 4 8; do [ "$k" -le "$cores" ] && printf -- '-j %s | ' "$k"; done)"
    echo "|---|---:|$(for k in 1 2 4 8; do [ "$k" -le "$cores" ] && printf -- '---:|'; done)"
} >"$threads_md"
for input in "$work/page.ppm" "$work/large.ppm"; do
    cat "$input" >/dev/null
    set -- "cjpeg -quality $quality -dct int -sample 2x2 -outfile $work/out-threads-c.jpg $input"
    for k in 1 2 4 8; do
        [ "$k" -le "$cores" ] && set -- "$@" "$tool -j $k -q $quality -s 420 -f -o $work/out-threads.jpg $input"
    done
    hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$results/threads.json" "$@" >/dev/null
    /usr/bin/python3 - "$results/threads.json" "$(basename "$input")" >>"$threads_md" <<'PYTHON'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
medians = [statistics.median(r["times"]) * 1000 for r in results]
cjpeg = medians[0]
cells = ["%.1f ms" % cjpeg] + ["%.1f ms (%.2fx cjpeg)" % (m, cjpeg / m) for m in medians[1:]]
print("| %s | %s |" % (sys.argv[2], " | ".join(cells)))
PYTHON
done
cat "$threads_md"
rm -f "$work/large.ppm" "$work/large-bottom-up.bmp" "$work/out-large.jpg" "$work/out-threads.jpg" \
    "$work/out-threads-c.jpg"
/usr/bin/python3 "$here/end_to_end.py" large-table "$results" "$results/large.md"
cat "$results/large.md"

[ -n "$docs" ] || exit 0
section=$results/section.md
{
    echo "<!-- quarnel-encode end to end: written by bench/run_end_to_end.sh -->"
    echo "## quarnel-encode against cjpeg, file to file"
    echo
    echo "\`make bench\` also times the command-line encoder against libjpeg-turbo's \`cjpeg\` on"
    echo "whole files: reading the input, encoding, writing the JPEG, process start and exit"
    echo "included. The page (2479 x 3508, rendered by Ghostscript from \`bench/page.ps\`) and the"
    echo "photo (the 3840 x 2400 \`rhythm.jpg\` of \`ukui-wallpapers\`, decoded by \`djpeg\`) are each"
    echo "stored as a binary PPM, a binary PGM and a 24-bit BMP, bottom-up and top-down"
    echo "(\`bench/end_to_end.py\` writes the BMPs). Files are in the page cache; times are wall"
    echo "time, the median of $rounds hyperfine rounds of $runs runs each (after a warm-up run),"
    echo "the two encoders alternating round by round; peak memory is the maximum resident set"
    echo "reported by \`/usr/bin/time -f %M\`. Same quality ($quality), the accurate integer DCT and"
    echo "the same chroma sampling on both sides; grey input gives a grey JPEG on both. cjpeg"
    echo "reads no top-down BMP (it reports \"Empty BMP image\"), so in the top-down rows it"
    echo "encodes the same pixels from the bottom-up BMP."
    echo
    echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores shared with other" \
        "work, load average $(cut -d' ' -f1-3 /proc/loadavg) when the run ended; $(cjpeg -version 2>&1 | head -1)."
    echo
    cat "$results/table.md"
    echo
    echo "The table above is one thread (\`-j 1\`). Where the time goes. The tool never holds an image"
    echo "whole. A PPM or PGM of 8-bit samples is encoded where it lies in the mapped file, a window"
    echo "of 4 MiB of rows at a time whose pages are made present at once and given back once they"
    echo "are encoded; a bottom-up BMP likewise, its rows walked from the end of the file with a"
    echo "negative stride. A top-down BMP, and any other samples, are read with plain reads a band"
    echo "of about 1 MiB of rows at a time, and each band goes to the library's band interface"
    echo "(\`Quarnel_EncodeRows\`) while it is still in the cache. The JPEG goes to the temporary file"
    echo "256 KiB at a time as it is produced, then is flushed and renamed into place."
    echo
    echo "Peak memory on a large input: the photo repeated 3 x 3 (11520 x 7200 pixels), generated by"
    echo "the benchmark, at 4:2:0, one run of each encoder after the file was read once, under"
    echo "\`/usr/bin/time\`; \"pipe\" feeds the file to the encoder's standard input through \`cat\`."
    echo
    cat "$results/large.md"
    echo
    echo "One file on several threads (\`-j K\`: its MCU rows shared by K threads in segments, the"
    echo "bytes those of one thread), 4:2:0, median of $runs runs after a warm-up, on $(nproc) cores:"
    echo
    cat "$threads_md"
    echo
    echo "The commands, for the page as a bottom-up BMP at 4:2:0 (the others differ only in the file"
    echo "and the sampling options, \`-s 422\`/\`-sample 2x1\`, \`-s 444\`/\`-sample 1x1\`):"
    echo
    echo '```sh'
    echo "make bench   # or: sh bench/run_end_to_end.sh build/native/tools/quarnel-encode/quarnel-encode build/bench/end-to-end docs"
    echo "hyperfine -N --warmup 1 --runs $runs \\"
    echo "  'quarnel-encode -j 1 -q $quality -s 420 -o out-quarnel.jpg page-bottom-up.bmp' \\"
    echo "  'cjpeg -quality $quality -dct int -sample 2x2 -outfile out-cjpeg.jpg page-bottom-up.bmp'"
    echo '```'
    echo "<!-- quarnel-encode end to end: end -->"
} >"$section"
/usr/bin/python3 - "$docs/performance.md" "$section" <<'PYTHON'
import sys
document_path, section_path = sys.argv[1], sys.argv[2]
begin = "<!-- quarnel-encode end to end: written by bench/run_end_to_end.sh -->"
end = "<!-- quarnel-encode end to end: end -->"
with open(document_path) as file:
    document = file.read()
with open(section_path) as file:
    section = file.read().rstrip("\n")
if begin in document and end in document:
    head, rest = document.split(begin, 1)
    tail = rest.split(end, 1)[1]
    document = head + section + tail
else:
    document = document.rstrip("\n") + "\n\n" + section + "\n"
with open(document_path, "w") as file:
    file.write(document)
PYTHON
echo "Wrote the end-to-end section of $docs/performance.md"
