#!/bin/sh
# Usage: compare_parity.sh WINDOWS_PROGRAM NATIVE_PROGRAM WORK_DIR
#
# Runs the parity program built for Windows under Wine (with Quarnel.dll beside it) and the
# same program built for Linux, and fails unless both print exactly the same lines. Wine's
# console output ends lines with CR LF; the CRs are dropped before comparing. Both run once
# at each CPU level (QUARNEL_CPU_LEVEL, which can only lower the level the machine has), so
# the DLL's vector paths are compared as well as its portable one.
set -u
windows_program=$1
native_program=$2
work_dir=$3

fail() {
    echo "dll parity: $*" >&2
    exit 1
}

[ -n "${WINE:-}" ] || fail "WINE is not set; run this through ctest in the windows build"
[ -f "$windows_program" ] || fail "missing Windows program $windows_program"
[ -f "$(dirname "$windows_program")/Quarnel.dll" ] ||
    fail "missing Quarnel.dll next to $windows_program"
[ -x "$native_program" ] ||
    fail "missing native program $native_program (build the native preset first)"

mkdir -p "$work_dir"
for level in portable sse4 avx2 avx512; do
    native_out=$work_dir/parity-linux-$level.txt
    windows_raw=$work_dir/parity-windows-raw-$level.txt
    windows_out=$work_dir/parity-windows-$level.txt

    QUARNEL_CPU_LEVEL=$level "$native_program" >"$native_out" ||
        fail "the native program failed at level $level (status $?)"
    QUARNEL_CPU_LEVEL=$level "$WINE" "$windows_program" >"$windows_raw" ||
        fail "the Windows program failed under Wine at level $level (status $?)"
    tr -d '\r' <"$windows_raw" >"$windows_out"

    [ -s "$native_out" ] || fail "the native program printed nothing at level $level"
    if ! cmp -s "$native_out" "$windows_out"; then
        echo "dll parity: Quarnel.dll and libquarnel.so disagree at level $level:" >&2
        diff -u "$native_out" "$windows_out" | head -n 200 >&2
        exit 1
    fi
    echo "dll parity ($level): $(wc -l <"$native_out") requests encoded identically"
done
