#!/usr/bin/env bash
# Builds the Debian package from the build folder ($1), unpacks it with
# dpkg -x into a fresh folder and plays the demo game headless from there:
# the installed program must find its demo in the shared data folder.
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/talex-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb=$(ls "$work"/out/*.deb)
dpkg-deb --field "$deb" Package | grep -qx talex
dpkg -x "$deb" "$work/root"
for f in usr/bin/talex usr/bin/talex-pack usr/share/man/man6/talex.6 \
         usr/share/man/man1/talex-pack.1 usr/share/applications/talex.desktop \
         usr/share/icons/hicolor/scalable/apps/talex.svg usr/share/talex/demo-game/scr.dat \
         usr/share/talex/demo-game/cg.dat usr/share/talex/demo-game/wav.dat; do
  if [ ! -f "$work/root/$f" ]; then
    echo "the package lacks $f"
    exit 1
  fi
done

# From an empty folder and a home of its own, with no game named: the demo.
mkdir -p "$work/home/run" "$work/empty"
cd "$work/empty"
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_RUNTIME_DIR=$work/home/run \
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
  timeout 120 "$work/root/usr/bin/talex" --headless --auto --max-time 20 \
  --trace "$work/trace.txt" 2>"$work/err.txt" || { cat "$work/err.txt"; exit 1; }
# The title script and the chapters after it ran.
for script in open demo1 scene; do
  if ! grep -q "^[0-9]* $script (" "$work/trace.txt"; then
    echo "the installed demo did not reach $script"
    cat "$work/err.txt"
    exit 1
  fi
done
"$work/root/usr/bin/talex" --version | grep -q "^talex "
"$work/root/usr/bin/talex-pack" --version | grep -q "^talex-pack "
echo "package ok: $(basename "$deb")"
