#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test: the full build under a virtual
# display, then the sanitizer build (DOM library, fuzzers, parsers) under ASan/UBSan, then the DOM
# library on its own under ThreadSanitizer. Arguments are passed to every ctest run (for example
# -L webcontrol, -R Sync).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh || exit 1

jobs=$(nproc)
logs=$(mktemp -d)
status=0

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo || exit 1
cmake --build build -j "$jobs" || exit 1
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 "$@" 2>&1 | tee "$logs/main.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTAVESK_SANITIZE=ON -DTAVESK_FUZZ=ON || exit 1
cmake --build build-asan -j "$jobs" || exit 1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 "$@" 2>&1 | tee "$logs/asan.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

CC=clang CXX=clang++ cmake -S arborn -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVESK_TSAN=ON || exit 1
cmake --build build-tsan -j "$jobs" || exit 1
TSAN_OPTIONS=halt_on_error=1 \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 600 "$@" 2>&1 | tee "$logs/tsan.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

passed=0
failed=0
for log in "$logs"/main.log "$logs"/asan.log "$logs"/tsan.log; do
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -n 1)
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
    # A filter may leave one of the builds without a matching test.
    [ -n "$total" ] || { grep -q 'No tests were found' "$log" || status=1; continue; }
    passed=$((passed + total - bad))
    failed=$((failed + bad))
done
echo "total: $passed passed, $failed failed"
exit $status
