#!/usr/bin/env bash
# Installs what is missing, builds, and runs the game in a window:
#   scripts/play.sh [GAME_FOLDER] [OpenDebugMode]
# Without a game folder the bundled demo game starts.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build
args=()
if [ $# -gt 0 ] && [ -d "$1" ]; then
  args+=(--game "$(cd "$1" && pwd)")
  shift
fi
exec "$root/build/talex" "${args[@]}" "$@"
