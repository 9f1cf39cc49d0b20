#!/usr/bin/env bash
# Fails when a file under src/ includes from a folder above its own.
#
# The layers, lowest first; a folder may include from its own layer and those
# below it:
#
#   5  shell  headless web the Qt window, the headless run, the browser page
#   4  app                 the engine's half of the main window
#   3  story  sound        text, choices, saves, screens; sound and movies
#   2  graphics  script    pictures and sprites; the interpreter
#   1  files  record       files and archives; the game-state record and the
#                          name table every layer above shares
#   0  platform            the seam to the outside world
#
# Usage: scripts/check-layers.sh [TREE]   (TREE defaults to this checkout)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

declare -A rank=([platform]=0 [files]=1 [record]=1 [graphics]=2 [script]=2 [story]=3 [sound]=3
                 [app]=4 [shell]=5 [headless]=5 [web]=5)

status=0
cd "$root/src"
while IFS= read -r file; do
    from=${file%%/*}
    [[ -n ${rank[$from]+x} ]] || { echo "$file: folder '$from' has no layer in scripts/check-layers.sh"; status=1; continue; }
    while IFS= read -r line; do
        inc=${line#*\"}; inc=${inc%%\"*}
        to=${inc%%/*}
        [[ $inc == */* && -n ${rank[$to]+x} ]] || continue
        if (( rank[$to] > rank[$from] )); then
            echo "src/$file includes \"$inc\": $to is above $from"
            status=1
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n' | sort)
exit $status
