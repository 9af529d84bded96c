#!/usr/bin/env bash
# Checks a built Windows program: its PE format, the GUI subsystem and the icon group "TAVESKICON".
# Usage: check_pe.sh OBJDUMP PROGRAM FORMAT
set -euo pipefail
objdump=$1
program=$2
format=$3
dump=$("$objdump" -p "$program")
grep -qE "file format $format\$" <<<"$dump" || { echo "$program: not $format"; exit 1; }
grep -qE '^Subsystem[[:space:]]+00000002' <<<"$dump" || { echo "$program: not a GUI program"; exit 1; }
# Resource type 14 is the icon group; its entries are named, the icons themselves numbered.
awk '/^[0-9a-f]+   Entry: ID:/ { type = $4 }
     /Entry: name:.*: TAVESKICON,/ && type == "0x00000e," { found = 1 }
     END { exit !found }' <<<"$dump" || { echo "$program: no icon group TAVESKICON"; exit 1; }
echo "$program: $format, GUI, icon group TAVESKICON"
