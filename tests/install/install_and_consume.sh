#!/bin/sh
# Usage: install_and_consume.sh BUILD_DIR WORK_DIR VERSION CONSUMER_SOURCE_DIR
#
# Installs the build into a fresh prefix, then builds a small C program against
# the installed tree twice, once through find_package(Quarnel) and once through
# pkg-config, runs both and checks that they report the installed version.
set -eu
build_dir=$1
work_dir=$2
version=$3
consumer_source=$4

fail() {
    echo "install test: $*" >&2
    exit 1
}

rm -rf "$work_dir"
prefix=$work_dir/prefix
cmake --install "$build_dir" --prefix "$prefix" >"$work_dir.install.log" 2>&1 ||
    { cat "$work_dir.install.log" >&2; fail "cmake --install failed"; }

for file in include/quarnel.h bin/quarnel-encode; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
pc_file=$(find "$prefix" -name quarnel.pc)
[ -n "$pc_file" ] || fail "quarnel.pc not installed"
libdir=$(dirname "$(dirname "$pc_file")")
ls "$libdir"/libquarnel.so.* >/dev/null 2>&1 || fail "libquarnel.so.* not installed in $libdir"

check_run() {
    name=$1
    shift
    output=$("$@") || fail "$name failed to run"
    echo "$name: $output"
    case $output in
    "quarnel $version "*) ;;
    *) fail "$name reports '$output', expected version $version" ;;
    esac
}

# find_package
cmake -S "$consumer_source" -B "$work_dir/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "find_package consumer does not configure"
cmake --build "$work_dir/cmake-consumer" >/dev/null || fail "find_package consumer does not build"
check_run "find_package consumer" "$work_dir/cmake-consumer/consumer"
if [ -x "$work_dir/cmake-consumer/consumer_static" ]; then
    check_run "find_package consumer (static)" "$work_dir/cmake-consumer/consumer_static"
fi

# pkg-config
export PKG_CONFIG_PATH="$(dirname "$pc_file")"
[ "$(pkg-config --modversion quarnel)" = "$version" ] || fail "pkg-config reports another version"
mkdir -p "$work_dir/pkg-config-consumer"
# shellcheck disable=SC2046
cc -o "$work_dir/pkg-config-consumer/consumer" "$consumer_source/consumer.c" \
    $(pkg-config --cflags --libs quarnel) || fail "pkg-config consumer does not build"
LD_LIBRARY_PATH=$libdir check_run "pkg-config consumer" "$work_dir/pkg-config-consumer/consumer"
# The other way README.md gives for a prefix the loader does not search: a run path.
# shellcheck disable=SC2046
cc -o "$work_dir/pkg-config-consumer/consumer-rpath" "$consumer_source/consumer.c" \
    $(pkg-config --cflags --libs quarnel) -Wl,-rpath,"$libdir" ||
    fail "pkg-config consumer with a run path does not build"
(
    unset LD_LIBRARY_PATH
    check_run "pkg-config consumer (run path)" "$work_dir/pkg-config-consumer/consumer-rpath"
)

# The installed quarnel-encode finds the installed library by itself.
"$prefix/bin/quarnel-encode" --count --chart-size 64x48 >/dev/null ||
    fail "the installed quarnel-encode does not run"
echo "install test: installed tree usable through find_package and pkg-config"
