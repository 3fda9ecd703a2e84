#!/bin/sh
# Usage: windows_names.sh WINDOWS_TOOL NATIVE_TOOL WORK_DIR
#
# quarnel-encode.exe under Wine with the names Windows users have, in two ANSI code pages:
# 1252 (Wine in the C.UTF-8 locale) and 1251 (ru_RU.UTF-8, whose definition is made here with
# localedef, so that nothing of the system changes). In each, café, фото and 写真 are opened
# and written under their own names, with the JPEG the Linux build makes of the same file; a
# cafe.pgm beside café.pgm is never taken for it (code page 1251 has no é, and the ANSI
# functions' best fit would read café.pgm as cafe.pgm). Then, in either code page: wildcards
# expand as cmd.exe leaves them to programs, a quote escaped by a folder's last backslash is
# explained and nothing is created, a process ended while it writes leaves no temporary file,
# a path longer than MAX_PATH is written, errors are given in words, and --help speaks of
# Windows.
set -u
windows_tool=$1
native_tool=$2
work_dir=$3

fail() {
    echo "quarnel-encode under Wine: $*" >&2
    exit 1
}

[ -n "${WINE:-}" ] || fail "WINE is not set; run this through ctest in the windows build"
rm -rf "$work_dir"
mkdir -p "$work_dir"
cd "$work_dir" || fail "cannot enter $work_dir"
windows_path() {  # the Windows path of a host path: Wine's drive Z: is the host's root
    printf 'Z:%s' "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" | tr / '\\'
}
tool_path=$(windows_path "$windows_tool")

mkdir -p locales && localedef -i ru_RU -f UTF-8 locales/ru_RU.UTF-8 ||
    fail "cannot make the ru_RU.UTF-8 locale (is the locales package installed?)"
export LOCPATH="$PWD/locales"

# Four small greys, each of its own pixels.
image() {  # $1: name, $2: the first pixel's value in octal
    printf "P5 4 2 255\n\\$2\001\002\003\004\005\006\007" >"$1"
}
# Runs the Windows tool in folder $1 in locale $2 with the rest as its arguments.
run_tool() {
    folder=$1
    locale=$2
    shift 2
    (cd "$folder" && LANG=$locale LC_ALL=$locale exec "$WINE" "$windows_tool" "$@")
}
# Runs a cmd.exe batch file of one line, $3, in folder $1 and locale $2, and prints the
# tool's exit status after its messages.
run_batch() {
    printf '@%s\r\n@echo status %%errorlevel%%\r\n' "$3" >"$1/run.cmd"
    (cd "$1" && LANG=$2 LC_ALL=$2 exec "$WINE" cmd /c run.cmd)
}

for locale in C.UTF-8 ru_RU.UTF-8; do
    folder=names-$locale
    mkdir -p "$folder/my pictures"
    image "$folder/café.pgm" 100
    image "$folder/cafe.pgm" 200
    image "$folder/фото.pgm" 300
    image "$folder/写真.pgm" 50
    image "$folder/my pictures/first.pgm" 10
    image "$folder/my pictures/second.pgm" 20
    for name in café фото 写真 "my pictures/first" "my pictures/second"; do
        "$native_tool" "$folder/$name.pgm" -o "$folder/$name.linux.jpeg" ||
            fail "the native tool failed on $name.pgm"
    done

    run_tool "$folder" "$locale" café.pgm фото.pgm 写真.pgm 2>"$folder/errors.log" ||
        fail "$locale: the Windows tool failed on non-ASCII names: $(cat "$folder/errors.log")"
    for name in café фото 写真; do
        cmp "$folder/$name.jpg" "$folder/$name.linux.jpeg" ||
            fail "$locale: $name.jpg is not the Linux build's JPEG of $name.pgm"
    done
    [ ! -e "$folder/cafe.jpg" ] || fail "$locale: café.pgm was read as cafe.pgm"

    # Messages name the file as it is: UTF-8 into a file or pipe.
    if run_tool "$folder" "$locale" нет.pgm 2>"$folder/errors.log"; then
        fail "$locale: a missing file was encoded"
    fi
    grep -q "cannot open 'нет.pgm'" "$folder/errors.log" ||
        fail "$locale: the missing file is not named as it is: $(cat "$folder/errors.log")"

    # cmd.exe passes "my pictures\*.pgm" as it is.
    run_batch "$folder" "$locale" "$tool_path -d out \"my pictures\\*.pgm\"" >"$folder/batch.log" 2>&1
    grep -q "status 0" "$folder/batch.log" ||
        fail "$locale: a wildcard argument failed: $(cat "$folder/batch.log")"
    for name in first second; do
        cmp "$folder/out/$name.jpg" "$folder/my pictures/$name.linux.jpeg" ||
            fail "$locale: the wildcard's $name.jpg is not the Linux build's"
    done

    # -d "out dir\" café.pgm arrives as one argument `out dir" café.pgm`.
    run_batch "$folder" "$locale" "$tool_path -d \"out dir\\\" café.pgm" >"$folder/batch.log" 2>&1
    grep -q "status 2" "$folder/batch.log" ||
        fail "$locale: an argument with a stray quote was not refused: $(cat "$folder/batch.log")"
    grep -q "(\"out dir\")" "$folder/batch.log" ||
        fail "$locale: the stray quote is not explained: $(cat "$folder/batch.log")"
    [ -z "$(ls "$folder" | grep '^out dir')" ] ||
        fail "$locale: an argument with a stray quote created $(ls "$folder" | grep '^out dir')"
done

# Ended while it writes, by TerminateProcess (taskkill /f) and by SIGKILL of the Wine process:
# the temporary file goes with the process.
mkdir -p killed
wait_for_temporary_file() {
    tries=0
    while [ -z "$(ls -A killed)" ] && [ "$tries" -lt 600 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    [ -n "$(ls -A killed)" ] || fail "no temporary file appeared in killed/"
}
for ending in taskkill sigkill; do
    "$WINE" "$windows_tool" --chart-size 20000x20000 -o 'killed\chart.jpg' 2>/dev/null &
    program=$!
    wait_for_temporary_file
    if [ "$ending" = taskkill ]; then
        "$WINE" taskkill /f /im quarnel-encode.exe >/dev/null 2>&1
    else
        kill -KILL "$program"
    fi
    wait "$program"
    tries=0
    while [ -n "$(ls -A killed)" ] && [ "$tries" -lt 50 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    [ -z "$(ls -A killed)" ] || fail "ended by $ending, the run left $(ls -A killed)"
done

# A path of 254 characters (MAX_PATH less 6), whose temporary file's path is longer than 260:
# folders of at most 100 characters below this one until a 16-character name makes 254.
deep=long
mkdir -p "$deep"
while [ $((254 - $(windows_path "$deep" | wc -c) - 1 - 16)) -gt 0 ]; do
    room=$((254 - $(windows_path "$deep" | wc -c) - 1 - 16 - 1))
    [ "$room" -gt 100 ] && room=100
    [ "$room" -lt 1 ] && break
    deep="$deep/$(printf '%0*d' "$room" 0)"
    mkdir -p "$deep"
done
folder_path=$(windows_path "$deep")
leaf=$(printf '%0*d' $((254 - ${#folder_path} - 1 - 4)) 7).jpg
target="$folder_path\\$leaf"
[ ${#target} -eq 254 ] || fail "the long path is ${#target} characters, not 254"
"$WINE" "$windows_tool" 'names-C.UTF-8\café.pgm' -o "$target" 2>errors.log ||
    fail "a path of 254 characters was not written: $(cat errors.log)"
cmp "$deep/$leaf" "names-C.UTF-8/café.linux.jpeg" ||
    fail "the JPEG at the long path is not the Linux build's"

# Errors in words, never a bare number.
if "$WINE" "$windows_tool" --chart-size 8x8 -o 'Z:\no-such-folder-here\x.jpg' 2>errors.log; then
    fail "a JPEG was written into a folder that does not exist"
fi
grep -q "cannot create a temporary file beside 'Z:\\\\no-such-folder-here\\\\x.jpg': [A-Za-z]" \
    errors.log || fail "the failure is not named in words: $(cat errors.log)"
! grep -q "Windows error" errors.log || fail "a Windows error is given as a number: $(cat errors.log)"

# --help speaks of Windows.
"$WINE" "$windows_tool" --help >help.txt || fail "--help failed"
! grep -n -i -E '/tmp|setuid|SIGHUP|SIGTERM|hard links are kept' help.txt ||
    fail "--help on Windows speaks of POSIX systems"
grep -q ReplaceFile help.txt || fail "--help on Windows does not say how outputs are replaced"

echo "quarnel-encode.exe named café, фото and 写真 as they are in code pages 1252 and 1251," \
    "expanded wildcards, explained a stray quote, left no temporary file when ended, wrote a" \
    "254-character path and gave its errors in words"
