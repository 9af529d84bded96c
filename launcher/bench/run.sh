#!/usr/bin/env bash
# Builds the launcher and measures what it adds to its child's start, on Linux and, when the
# Windows build and wine64 are there, under wine64.
# Usage: launcher/bench/run.sh [RUNS]   (from anywhere; uses the build folder build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$top/build
runs=${1:-500}
cmake --build "$build" -j2 --target tavesk_launcher launcher_bench launcher_stamp_child \
    launcher_windows_x86_64 >/dev/null
args=("$build/launcher/tavesk" "$build/bin/launcher_stamp_child" "$runs")
win=$build/launcher/windows-x86_64
if [ -x /usr/lib/wine/wine64 ] && [ -f "$win/record_child_win.exe" ]; then
    prefix=$build/launcher/wineprefix
    [ -f "$prefix/system.reg" ] ||
        env -u DISPLAY -u WAYLAND_DISPLAY WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
            "$top/launcher/tests/make_wineprefix.sh" /usr/lib/wine/wine64 "$prefix"
    args+=(/usr/lib/wine/wine64 "$prefix" "$win/tavesk.exe" "$win/record_child_win.exe")
fi
env -u DISPLAY -u WAYLAND_DISPLAY "$build/bin/launcher_bench" "${args[@]}"
