#!/bin/sh
# Usage: check_windows_install.sh BUILD_DIR WORK_DIR VERSION VERSION_READER [STREAM_EXAMPLE NATIVE_EXAMPLE]
#
# Installs the Windows build into a fresh prefix, checks that the DLL, its
# import library and .def file, the static library, the header and both
# programs are there, and reads the version resources of Quarnel.dll and
# Tidewell.exe under Wine: both must carry the project's version. Then the
# band interface's example (STREAM_EXAMPLE, examples/stream_ppm.c) is built
# with MinGW against the installed static library libquarnel.a, and run under
# Wine must write the JPEG the Linux build of the same example writes.
set -eu
build_dir=$1
work_dir=$2
version=$3
version_reader=$4
stream_example=${5:-}
native_example=${6:-}

fail() {
    echo "windows install test: $*" >&2
    exit 1
}

rm -rf "$work_dir"
prefix=$work_dir/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
for file in bin/Quarnel.dll bin/Tidewell.exe bin/quarnel-encode.exe lib/libQuarnel.dll.a \
    lib/quarnel.def lib/libquarnel.a include/quarnel.h \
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
if [ -n "$stream_example" ]; then
    # The static library holds C++ code: link with the C++ driver, statically, as the
    # project's own programs are.
    x86_64-w64-mingw32-gcc-posix -c -DQUARNEL_STATIC -I"$prefix/include" "$stream_example" \
        -o "$work_dir/stream_ppm.o" || fail "the example does not compile against the header"
    x86_64-w64-mingw32-g++-posix -static "$work_dir/stream_ppm.o" -L"$prefix/lib" -lquarnel \
        -o "$work_dir/stream_ppm.exe" || fail "the example does not link against libquarnel.a"
    {
        printf 'P6 97 53 255\n'
        head -c $((97 * 53 * 3)) /dev/urandom
    } >"$work_dir/image.ppm"
    "$native_example" <"$work_dir/image.ppm" >"$work_dir/linux.jpg" ||
        fail "the Linux example failed"
    "$WINE" "$work_dir/stream_ppm.exe" <"$work_dir/image.ppm" >"$work_dir/windows.jpg" ||
        fail "the example linked against libquarnel.a failed under Wine"
    cmp "$work_dir/linux.jpg" "$work_dir/windows.jpg" ||
        fail "the example linked against libquarnel.a wrote other bytes than the Linux build"
fi
echo "windows install test: installed tree complete, version resources say $version"
