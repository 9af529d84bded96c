#!/usr/bin/env bash
# Installs the library into a temporary prefix, checks the layout, and builds and runs a tiny
# consumer twice: once through find_package(arborn), once through pkg-config.
# Arguments: the build folder, the consumer's source folder, the C++ compiler, and the library,
# header and program folders of the install (relative to its prefix).
set -euo pipefail
build=$1
consumer=$2
cxx=$3
libdir=${4:-lib}
includedir=${5:-include}
bindir=${6:-bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" --component arborn >/dev/null
for file in "$includedir/arborn/arborn.h" "$libdir/libarborn.so" "$libdir/pkgconfig/arborn.pc" \
    "$libdir/cmake/arborn/arbornConfig.cmake" "$libdir/cmake/arborn/arbornTargets.cmake" \
    "$bindir/arborn-outline"; do
    [ -e "$prefix/$file" ] || { echo "missing $file in the installed tree"; exit 1; }
done
"$prefix/$bindir/arborn-outline" "$(dirname "$0")/../../examples/sample.xml" | grep -q '^\* Document$'

cmake -S "$consumer" -B "$work/cmake-build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
out=$("$work/cmake-build/consumer")
[ "$out" = "<greeting>hello</greeting>" ] || { echo "find_package consumer printed: $out"; exit 1; }

flags=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs arborn)
# shellcheck disable=SC2086
"$cxx" -std=c++17 "$consumer/main.cpp" -o "$work/pc-consumer" $flags -Wl,-rpath,"$prefix/$libdir"
out=$("$work/pc-consumer")
[ "$out" = "<greeting>hello</greeting>" ] || { echo "pkg-config consumer printed: $out"; exit 1; }
echo "installed tree and both consumers are fine"
