#!/bin/sh
# Usage: compare_windows_tool.sh WINDOWS_TOOL NATIVE_TOOL WORK_DIR
#
# quarnel-encode.exe under Wine must write, to a file and to standard output, exactly the bytes
# that the Linux build writes for the same chart: standard output has to be in binary mode.
set -u
windows_tool=$1
native_tool=$2
work_dir=$3

fail() {
    echo "quarnel-encode under Wine: $*" >&2
    exit 1
}

[ -n "${WINE:-}" ] || fail "WINE is not set; run this through ctest in the windows build"
[ -f "$windows_tool" ] || fail "missing $windows_tool"
[ -x "$native_tool" ] || fail "missing native tool $native_tool (build the native preset first)"

mkdir -p "$work_dir"
cd "$work_dir" || fail "cannot enter $work_dir"
rm -f linux.jpg windows-file.jpg windows-stdout.jpg

"$native_tool" --chart-size 301x211 -s 422 -o linux.jpg || fail "the native tool failed"
"$WINE" "$windows_tool" --chart-size 301x211 -s 422 -o windows-file.jpg ||
    fail "the Windows tool failed writing a file"
"$WINE" "$windows_tool" --chart-size 301x211 -s 422 -o - >windows-stdout.jpg ||
    fail "the Windows tool failed writing to standard output"

cmp linux.jpg windows-file.jpg || fail "the file output differs from the Linux build's"
cmp linux.jpg windows-stdout.jpg || fail "the standard output differs from the Linux build's"
echo "quarnel-encode.exe wrote $(wc -c <linux.jpg) bytes identical to the Linux build's"
