#!/usr/bin/env bash
# Instructions per call of each of framix_bench's variants, counted by callgrind: fmx.ajax, the bare
# echo (the floor) and the echo on an object with as many members as fmx, each after a warm-up.
# Usage: count-instructions.sh path/to/framix_bench [calls, 2000 unless given]
set -euo pipefail
bench=$1
calls=${2:-2000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --collect-atstart=no \
    --callgrind-out-file="$out/counts.%p" "$bench" --count "$calls" >"$out/log" 2>&1 ||
    { cat "$out/log" >&2; exit 1; }
# One dump for each variant, named by the client request that wrote it.
for dump in "$out"/counts.*.*; do
    variant=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    total=$(sed -n 's/^summary: //p' "$dump")
    echo "$variant: $((total / calls)) instructions a call"
done
