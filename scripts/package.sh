#!/usr/bin/env bash
# Builds the Debian package (talex_VERSION_ARCH.deb in build/package/) from
# the normal build in build/ (or $1): the program, talex-pack, the demo game,
# the man pages, the desktop entry and the icon.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
scripts/build.sh "$dir"
cd "$dir"
cpack -G DEB
ls -1 package/*.deb
