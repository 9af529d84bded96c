#!/usr/bin/env bash
# Installs the Debian packages of the lists named as arguments (base webcontrol ... for
# scripts/packages/base.txt ...), or of every list when none is named: what the build, the tests
# and the tools need. Idempotent: packages that are already installed are left alone, so a set-up
# machine costs no apt run at all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

lists=("$here"/packages/*.txt)
if [ $# -gt 0 ]; then
    lists=()
    for name in "$@"; do
        lists+=("$here/packages/$name.txt")
    done
fi
mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
