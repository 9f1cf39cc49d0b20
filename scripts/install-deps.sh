#!/usr/bin/env bash
# Installs the Debian packages the project needs; quick when all are there.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev libstb-dev
  qt6-base-dev qt6-translations-l10n libsdl2-dev libvorbis-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  libfluidsynth-dev timgm6mb-soundfont fonts-ipafont-gothic
  libfreetype-dev libfontconfig-dev xvfb xauth ffmpeg imagemagick
  espeak-ng
  emscripten dpkg-dev chromium chromium-driver python3-selenium
  xdotool libspeechd-dev
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
  $SUDO apt-get clean
fi
