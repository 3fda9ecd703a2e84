#!/bin/sh
# Usage: compare_windows_tool.sh WINDOWS_TOOL NATIVE_TOOL WORK_DIR
#
# quarnel-encode.exe under Wine must write, to a file and to standard output, exactly the bytes
# that the Linux build writes for the same chart: standard output has to be in binary mode. A
# batch into an output folder must name and place its files as the Linux build does, with the
# folder's name given in either separator. Replacing an existing output keeps a read-only
# file unless forced.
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
rm -rf replace replace.log linux.jpg windows-file.jpg windows-stdout.jpg inputs linux-out windows-out

"$native_tool" --chart-size 301x211 -s 422 -o linux.jpg || fail "the native tool failed"
"$WINE" "$windows_tool" --chart-size 301x211 -s 422 -o windows-file.jpg ||
    fail "the Windows tool failed writing a file"
"$WINE" "$windows_tool" --chart-size 301x211 -s 422 -o - >windows-stdout.jpg ||
    fail "the Windows tool failed writing to standard output"

cmp linux.jpg windows-file.jpg || fail "the file output differs from the Linux build's"
# A device name is written in place: no temporary file beside it, nothing renamed over it.
"$WINE" "$windows_tool" --chart-size 31x21 -o NUL || fail "the Windows tool could not write to NUL"
[ -z "$(ls -A . | grep -i '^\.nul\.')" ] || fail "writing to NUL left a temporary file"
cmp linux.jpg windows-stdout.jpg || fail "the standard output differs from the Linux build's"

# Replacing: an existing file takes the new bytes through ReplaceFile; a read-only one is kept
# unless --force is given, and then stays read-only; a folder is refused. Nothing is left
# beside any of them.
rm -rf replace && mkdir replace
printf 'old contents' >replace/plain.jpg
printf 'old contents' >replace/locked.jpg && chmod 444 replace/locked.jpg
mkdir replace/folder.jpg
"$WINE" "$windows_tool" --chart-size 301x211 -s 422 -o 'replace\plain.jpg' ||
    fail "the Windows tool could not replace an existing file"
cmp linux.jpg replace/plain.jpg || fail "the replaced file differs from the Linux build's output"
if "$WINE" "$windows_tool" --chart-size 301x211 -s 422 -o replace/locked.jpg 2>replace.log; then
    fail "a read-only output was replaced without --force"
fi
grep -q 'read-only' replace.log || fail "the refusal of a read-only output does not say why"
[ "$(cat replace/locked.jpg)" = "old contents" ] || fail "a refused read-only output changed"
"$WINE" "$windows_tool" --force --chart-size 301x211 -s 422 -o replace/locked.jpg ||
    fail "--force could not replace a read-only output"
cmp linux.jpg replace/locked.jpg || fail "the forced replacement differs from the Linux output"
[ "$(stat -c %a replace/locked.jpg)" = 444 ] || fail "the forced replacement lost the read-only attribute"
if "$WINE" "$windows_tool" --chart-size 31x21 -o replace/folder.jpg 2>/dev/null; then
    fail "a folder was accepted as the output"
fi
[ "$(ls -A replace)" = "$(printf 'folder.jpg\nlocked.jpg\nplain.jpg')" ] ||
    fail "replacing left something beside the outputs: $(ls -A replace)"

mkdir -p inputs/sub
printf 'P5 3 2 255\n\001\100\200\220\240\377' >inputs/grey.pgm
printf 'P6 2 1 255\n\377\000\000\000\000\377' >inputs/sub/colour.ppm
"$native_tool" -d linux-out inputs/grey.pgm inputs/sub/colour.ppm ||
    fail "the native tool failed on the batch"
"$WINE" "$windows_tool" -d 'windows-out\deeper' 'inputs\grey.pgm' inputs/sub/colour.ppm ||
    fail "the Windows tool failed on the batch"
for name in grey.jpg colour.jpg; do
    cmp "linux-out/$name" "windows-out/deeper/$name" ||
        fail "the batch output $name differs from the Linux build's"
done
echo "quarnel-encode.exe wrote $(wc -c <linux.jpg) bytes and a batch of two files identical to" \
    "the Linux build's"
