#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: the normal
# build, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/check-layers.sh
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY || true
scripts/build.sh build
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300)
# The page in the browser (install-deps brings emscripten and Chromium): built
# with scripts/web.sh and compared with the native headless run.
if command -v emcc >/dev/null && command -v chromium >/dev/null; then
    scripts/web.sh --out build-web/page
    /usr/bin/python3 tests/web/page_test.py build-web/page build/talex build/demo-game
fi
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTALEX_SANITIZE=ON
# Leaks are errors; what the font libraries keep for the life of the process
# is named in the suppressions file.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0" \
    ctest --output-on-failure -j "$(nproc)" --timeout 600)
