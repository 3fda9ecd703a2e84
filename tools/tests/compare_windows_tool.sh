#!/bin/sh
# Usage: compare_windows_tool.sh WINDOWS_TOOL NATIVE_TOOL WORK_DIR
#
# quarnel-encode.exe under Wine must write, to a file and to standard output, exactly the bytes
# that the Linux build writes for the same chart: standard output has to be in binary mode, and
# so has standard input, whose images are piped in with bytes 0x1A and CR LF among their pixels.
# A batch into an output folder must name and place its files as the Linux build does, with the
# folder's name given in either separator, and go on past a file that runs out of memory.
# Replacing an existing output keeps a read-only file unless forced, refuses a folder, and leaves
# the old file as it was when the write or the input fails.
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
rm -rf replace replace.log linux.jpg windows-file.jpg windows-stdout.jpg inputs linux-out \
    windows-out piped memory memory.log memory-out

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

# Standard input: in text mode the C runtime would end the input at the first 0x1A and read CR LF
# as LF, so the pixels (and the BMP's resolution, 0x0A0D pixels per metre) are full of both.
# The BMP is bottom-up, gathered whole before it is encoded; the PPM is read in bands.
pixel_bytes() {  # $1 times: CR LF, 0x1A, then three other bytes
    count=0
    while [ "$count" -lt "$1" ]; do
        printf '\015\012\032\377\000\200'
        count=$((count + 1))
    done
}
mkdir piped
{
    printf 'BM\226\000\000\000\000\000\000\000\066\000\000\000'
    printf '\050\000\000\000\010\000\000\000\004\000\000\000\001\000\030\000'
    printf '\000\000\000\000\140\000\000\000\015\012\000\000\015\012\000\000'
    printf '\000\000\000\000\000\000\000\000'
    pixel_bytes 16
} >piped/image.bmp
{ printf 'P6 8 4 255\n'; pixel_bytes 16; } >piped/image.ppm
for image in image.bmp image.ppm; do
    "$native_tool" "piped/$image" -o "piped/linux-$image.jpg" ||
        fail "the native tool failed on $image"
done
# The BMP is named as "-", the PPM comes without FILE.
cat piped/image.bmp | "$WINE" "$windows_tool" - -o 'piped\windows-image.bmp.jpg' ||
    fail "the Windows tool failed on a BMP from standard input"
cat piped/image.ppm | "$WINE" "$windows_tool" -o piped/windows-image.ppm.jpg ||
    fail "the Windows tool failed on a PPM from standard input"
for image in image.bmp image.ppm; do
    cmp "piped/linux-$image.jpg" "piped/windows-$image.jpg" ||
        fail "the JPEG of $image from standard input differs from the Linux build's"
done

# Replacing: an existing file takes the new bytes through ReplaceFile; a read-only one is kept
# unless --force is given, and then stays read-only; a folder is refused. Nothing is left
# beside any of them.
rm -rf replace && mkdir replace
printf 'old contents' >replace/plain.jpg
printf 'old contents' >replace/locked.jpg && chmod 444 replace/locked.jpg
mkdir replace/folder.jpg
printf 'inside' >replace/folder.jpg/inside.txt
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
if "$WINE" "$windows_tool" --chart-size 31x21 -o replace/folder.jpg 2>replace.log; then
    fail "a folder was accepted as the output"
fi
grep -q "cannot write 'replace/folder.jpg': it is a folder" replace.log ||
    fail "the refusal of a folder does not say why: $(cat replace.log)"
[ "$(ls -A replace/folder.jpg)" = inside.txt ] &&
    [ "$(cat replace/folder.jpg/inside.txt)" = inside ] ||
    fail "a folder refused as the output was changed: $(ls -A replace/folder.jpg)"
# A write that fails (past a file size limit, with SIGXFSZ ignored so that the write returns an
# error) and an input that ends early, both once the temporary file is open: the file written
# before stays as it was, and the temporary file is removed.
if (trap '' XFSZ && ulimit -f 4 &&
    exec "$WINE" "$windows_tool" --chart-size 640x480 -o 'replace\plain.jpg') 2>replace.log; then
    fail "a write past the file size limit succeeded"
fi
grep -q "cannot write 'replace\\\\plain.jpg'" replace.log ||
    fail "the failed write does not name the output: $(cat replace.log)"
cmp linux.jpg replace/plain.jpg || fail "a failed write changed the existing output"
if { printf 'P6 64 64 255\n'; pixel_bytes 1000; } |
    "$WINE" "$windows_tool" -o replace/plain.jpg 2>replace.log; then
    fail "an input that ends early was encoded"
fi
grep -q 'standard input: PNM sample data is truncated' replace.log ||
    fail "the short input is not named: $(cat replace.log)"
cmp linux.jpg replace/plain.jpg || fail "an input that ended early changed the existing output"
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

# A file that runs out of memory fails alone. Windows keeps a bottom-up BMP's pixels whole in
# memory: a 2 GiB one (a sparse file) cannot be had under an address-space limit of what Wine
# needs to encode the two small files, found by trying, plus 64 MiB. Wine's own reserve lets
# the pixels grow to a few hundred MiB before the allocation fails.
encode_with_limit() {  # address-space limit in MiB, then the tool's arguments
    limit=$1
    shift
    (ulimit -c 0 && ulimit -v $((limit * 1024)) && exec "$WINE" "$windows_tool" -j 1 "$@")
}
small_batch_fits() {
    rm -rf memory-out
    encode_with_limit "$1" -d memory-out inputs/grey.pgm inputs/sub/colour.ppm >/dev/null 2>&1
}
too_small=0
enough=16384
small_batch_fits "$enough" || fail "Wine cannot encode two small files in 16 GiB of address space"
while [ $((enough - too_small)) -gt 4 ]; do
    middle=$(((too_small + enough) / 2))
    if small_batch_fits "$middle"; then enough=$middle; else too_small=$middle; fi
done
mkdir -p memory
{
    printf 'BM\066\000\000\200\000\000\000\000\066\000\000\000'
    printf '\050\000\000\000\000\100\000\000\000\200\000\000\001\000\040\000'
    printf '\000\000\000\000\000\000\000\200\000\000\000\000\000\000\000\000'
    printf '\000\000\000\000\000\000\000\000'
} >memory/huge.bmp
truncate -s $((0x80000036)) memory/huge.bmp
rm -rf memory-out
if encode_with_limit $((enough + 64)) -d memory-out inputs/grey.pgm memory/huge.bmp \
    inputs/sub/colour.ppm 2>memory.log; then
    fail "a 2 GiB bitmap was encoded within $((enough + 64)) MiB of address space"
fi
# Standard error is in text mode: its lines end in CR LF.
[ "$(tr -d '\r' <memory.log)" = "$(printf '%s\n' \
    'quarnel-encode: memory/huge.bmp: not enough memory to encode it' \
    'quarnel-encode: 1 of 3 files failed')" ] ||
    fail "the file that ran out of memory is not reported as such: $(cat memory.log)"
[ "$(ls -A memory-out)" = "$(printf 'colour.jpg\ngrey.jpg')" ] ||
    fail "the batch did not go on past the file that ran out of memory: $(ls -A memory-out)"
for name in grey.jpg colour.jpg; do
    cmp "linux-out/$name" "memory-out/$name" ||
        fail "the batch output $name beside a file out of memory differs from the Linux build's"
done
rm -f memory/huge.bmp

echo "quarnel-encode.exe wrote $(wc -c <linux.jpg) bytes and a batch of two files identical to" \
    "the Linux build's"
