#!/usr/bin/env bash
# Sets the machine up, builds and installs into out/, then runs the main job.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
cmake --install build --prefix out
out/bin/arborn-outline arborn/examples/sample.xml
