#!/bin/sh
# Usage: run_fuzzers.sh BUILD_DIR SECONDS [TARGET...]
# Runs each libFuzzer target of BUILD_DIR (the fuzz preset's build) for SECONDS
# seconds in one process, starting from the committed corpus in fuzz/corpus/<target>.
# New inputs go to BUILD_DIR/fuzz/corpus-work/<target>, never into the source tree;
# a failing input is saved as BUILD_DIR/fuzz/findings/<target>-crash-... and the
# script fails. Copy a finding into fuzz/corpus/<target> to keep it as a regression
# test once it is fixed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=$2
shift 2
targets=${*:-"encode_start band_schedule image_reader package_listing queue_scan"}
work=$build/fuzz/corpus-work
findings=$build/fuzz/findings
mkdir -p "$findings"
for target in $targets; do
    mkdir -p "$work/$target"
    dictionary=""
    if [ -f "$here/$target.dict" ]; then
        dictionary="-dict=$here/$target.dict"
    fi
    echo "=== fuzzing $target for $seconds s ==="
    # -max_len: large enough for huge blocks and many queues, small enough to keep runs fast.
    "$build/fuzz/${target}_fuzzer" $dictionary \
        -max_total_time="$seconds" -timeout=20 -max_len=16384 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" \
        "$work/$target" "$here/corpus/$target"
done
