#!/bin/sh
# Usage: check_windows_install.sh BUILD_DIR WORK_DIR VERSION VERSION_READER
#
# Installs the Windows build into a fresh prefix, checks that the DLL, its
# import library and .def file, the header and both programs are there, and
# reads the version resources of Quarnel.dll and Tidewell.exe under Wine: both
# must carry the project's version.
set -eu
build_dir=$1
work_dir=$2
version=$3
version_reader=$4

fail() {
    echo "windows install test: $*" >&2
    exit 1
}

rm -rf "$work_dir"
prefix=$work_dir/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
for file in bin/Quarnel.dll bin/Tidewell.exe bin/quarnel-encode.exe lib/libQuarnel.dll.a \
    lib/quarnel.def include/quarnel.h \
    lib/cmake/Quarnel/QuarnelConfig.cmake lib/pkgconfig/quarnel.pc; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done

output=$("$WINE" "$version_reader" "$prefix/bin/Quarnel.dll" "$prefix/bin/Tidewell.exe" | tr -d '\r') ||
    fail "version resources unreadable: $output"
echo "$output"
for name in Quarnel.dll Tidewell.exe; do
    expected="$name FILEVERSION $version.0 PRODUCTVERSION $version.0 STRING $version"
    echo "$output" | grep -qxF "$expected" || fail "expected '$expected'"
done
echo "windows install test: installed tree complete, version resources say $version"
