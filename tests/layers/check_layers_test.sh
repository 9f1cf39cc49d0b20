#!/usr/bin/env bash
# The layer check passes on a tree whose includes only go down or across, and
# names the include when one goes up.
set -euo pipefail
check="$1/scripts/check-layers.sh"
tree=$(mktemp -d); trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/platform" "$tree/src/script" "$tree/src/graphics"
printf '#include "platform/Host.h"\n#include "record/SaveData.h"\n#include "graphics/DIB.h"\n' > "$tree/src/script/Waiting.cpp"
"$check" "$tree" || { echo "a clean tree was refused"; exit 1; }

printf '#include <string>\n#include "script/Script.h"\n' > "$tree/src/platform/Host.cpp"
if out=$("$check" "$tree"); then echo "an include from platform up into script passed"; exit 1; fi
expected='src/platform/Host.cpp includes "script/Script.h": script is above platform'
[[ $out == "$expected" ]] || { printf 'unexpected report:\n%s\n' "$out"; exit 1; }

rm "$tree/src/platform/Host.cpp"; mkdir "$tree/src/extras"; touch "$tree/src/extras/X.cpp"
if "$check" "$tree" >/dev/null; then echo "a folder without a layer passed"; exit 1; fi
echo ok
