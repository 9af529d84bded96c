#!/usr/bin/env bash
# Creates, once, the wine prefix that the launcher tests run in. The first start in
# a new prefix takes seconds; the output goes to a log so that no wine process holds the test's
# output open.
# Usage: make_wineprefix.sh WINE64 PREFIX
set -euo pipefail
wine64=$1
export WINEPREFIX=$2
if [ -f "$WINEPREFIX/system.reg" ]; then
    echo "wine prefix ready: $WINEPREFIX"
    exit 0
fi
mkdir -p "$WINEPREFIX"
if ! timeout 240 "$wine64" wineboot --init >"$WINEPREFIX.log" 2>&1; then
    echo "wineboot failed or timed out; log follows"
    cat "$WINEPREFIX.log"
    exit 1
fi
# The server writes the registry out when it ends, a few seconds after the last wine program.
timeout 60 "$(dirname "$wine64")/wineserver" -w
test -f "$WINEPREFIX/system.reg"
echo "wine prefix ready: $WINEPREFIX"
