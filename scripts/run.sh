#!/usr/bin/env bash
# Sets the machine up, builds, installs into out/ and starts the application through its launcher,
# which starts the host, which shows the demo application. Without a display it runs the same on a
# virtual one, saves a picture of the demo window and ends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# Only what the main job runs: the launcher, the host, the plug-in, arborn and the pages, without
# the tests, fuzzers, benchmarks and Windows launchers that scripts/test.sh builds in build/, and
# without debug information, which takes over a quarter of the compile time.
scripts/setup.sh base arborn webcontrol refhost
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTAVESK_WINDOWS=OFF
cmake --build build-run -j "$(nproc)"
cmake --install build-run --prefix out

launcher="$top/out/tavesk"
if [ -n "${DISPLAY:-}" ]; then
    exec "$launcher"
fi

screenshot="$top/out/demo-screenshot.png"
rm -f "$screenshot"
# The host saves its own window once the page reports that it shows its documents, then closes.
TAVESK_HOST_SCREENSHOT="$screenshot" timeout 180 \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$launcher"
if [ ! -s "$screenshot" ]; then
    echo "run: the demo application saved no screenshot" >&2
    exit 1
fi
echo "run: no display here; the demo application's window is saved in $screenshot"
