#!/usr/bin/env bash
# Builds the engine for the browser: the core and the web host compiled to
# WebAssembly with Debian's emscripten, into a folder any static web server
# can serve (index.html, talex.js, talex.wasm, the font, the demo game).
#
#   scripts/web.sh [--out DIR]   build the page (default: build-web/page)
#   scripts/web.sh --serve [--port N] [--out DIR]   build, then serve it on localhost
#
# The libraries the engine needs (FreeType, libogg, libvorbis) are built from
# Debian's source packages, fetched with apt-get source once and kept in
# build-web/deps (or $TALEX_WEB_CACHE) between runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-web/page"
serve=0
port=8932
while [ $# -gt 0 ]; do
    case "$1" in
        --out) out="$(realpath -m "$2")"; shift 2 ;;
        --serve) serve=1; shift ;;
        --port) port="$2"; shift 2 ;;
        *) echo "usage: scripts/web.sh [--out DIR] [--serve] [--port N]" >&2; exit 2 ;;
    esac
done
work="$root/build-web"
cache="${TALEX_WEB_CACHE:-$work/deps}"
mkdir -p "$work" "$cache"

# This machine's node does not search Debian's JavaScript modules by itself.
export NODE_PATH=/usr/share/nodejs
# Debian's emscripten brings its system libraries prebuilt (a frozen cache).
unset EM_CACHE

if ! command -v emcc >/dev/null; then
    apt-get install -y -q --no-install-recommends emscripten
fi

# --- the libraries, from Debian's source packages ---------------------------
fetch_source() {  # package -> prints the unpacked folder
    local pkg=$1 dir
    mkdir -p "$cache/src"
    dir=$(find "$cache/src" -maxdepth 1 -type d -name "$pkg-*" 2>/dev/null | sort | sed -n 1p)
    if [ -z "$dir" ]; then
        if ! ls /etc/apt/sources.list.d/*talex-src* >/dev/null 2>&1; then
            # The machine's own sources, once more as source entries.
            for f in /etc/apt/sources.list.d/*.sources; do
                grep -q '^Types:.*deb-src' "$f" && continue
                grep -q 'debian' "$f" || continue
                sed 's/^Types: deb$/Types: deb-src/' "$f" > "/etc/apt/sources.list.d/talex-src-$(basename "$f")"
            done
            if [ -f /etc/apt/sources.list ]; then
                grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/talex-src.list || true
            fi
            apt-get update -q >&2
        fi
        command -v dpkg-source >/dev/null || apt-get install -y -q --no-install-recommends dpkg-dev >&2
        mkdir -p "$cache/src"
        (cd "$cache/src" && apt-get source -q "$pkg" >&2)
        dir=$(find "$cache/src" -maxdepth 1 -type d -name "$pkg-*" | sort | sed -n 1p)
    fi
    echo "$dir"
}

prefix="$cache/prefix"
if [ ! -f "$prefix/lib/libfreetype.a" ]; then
    src=$(fetch_source freetype)
    rm -rf "$cache/build-freetype"
    emcmake cmake -S "$src" -B "$cache/build-freetype" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
        -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
        -DCMAKE_C_FLAGS="-include unistd.h -include fcntl.h" >/dev/null
    cmake --build "$cache/build-freetype" -j "$(nproc)" >/dev/null
    cmake --install "$cache/build-freetype" >/dev/null
fi
if [ ! -f "$prefix/lib/libvorbis.a" ]; then
    # Their own build stops at a check for 16-bit types that emscripten's
    # compiler answers differently; the C files compile as they are.
    ogg=$(fetch_source libogg)
    vorbis=$(fetch_source libvorbis)
    mkdir -p "$prefix/include/ogg" "$prefix/include/vorbis" "$prefix/lib" "$cache/obj"
    cp "$ogg"/include/ogg/ogg.h "$ogg"/include/ogg/os_types.h "$prefix/include/ogg/"
    cat > "$prefix/include/ogg/config_types.h" <<'H'
#ifndef __CONFIG_TYPES_H__
#define __CONFIG_TYPES_H__
#include <stdint.h>
typedef int16_t ogg_int16_t;
typedef uint16_t ogg_uint16_t;
typedef int32_t ogg_int32_t;
typedef uint32_t ogg_uint32_t;
typedef int64_t ogg_int64_t;
typedef uint64_t ogg_uint64_t;
#endif
H
    cp "$vorbis"/include/vorbis/codec.h "$vorbis"/include/vorbis/vorbisfile.h "$prefix/include/vorbis/"
    objs=()
    for c in "$ogg"/src/bitwise.c "$ogg"/src/framing.c; do
        o="$cache/obj/ogg-$(basename "$c" .c).o"
        emcc -O2 -I"$prefix/include" -c "$c" -o "$o"
        objs+=("$o")
    done
    for c in mdct smallft block envelope window lsp lpc analysis synthesis psy info \
             floor1 floor0 res0 mapping0 registry codebook sharedbook lookup bitrate vorbisfile; do
        o="$cache/obj/vorbis-$c.o"
        emcc -O2 -w -I"$prefix/include" -I"$vorbis/lib" -c "$vorbis/lib/$c.c" -o "$o"
        objs+=("$o")
    done
    rm -f "$prefix/lib/libvorbis.a"
    emar rcs "$prefix/lib/libvorbis.a" "${objs[@]}"
fi

# --- the engine and the page ------------------------------------------------
emcmake cmake -S "$root/web" -B "$work/engine" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTALEX_WEB_PREFIX="$prefix" >/dev/null
cmake --build "$work/engine" -j "$(nproc)"

# The demo game: built natively by the normal build (talex-pack makes its
# archives); the page fetches it from the server.
if [ ! -f "$root/build/demo-game/scr.dat" ]; then
    "$root/scripts/build.sh" build >/dev/null
fi
mkdir -p "$out/game" "$out/fonts"
cp "$work/engine/talex.js" "$work/engine/talex.wasm" "$out/"
cp "$root/web/index.html" "$root/web/talex-page.js" "$root/web/talex-page.css" "$out/"
# The cross-fade measurement, a page of its own beside the game's.
cp "$work/engine/crossfade_frames.js" "$work/engine/crossfade_frames.wasm" "$root/web/crossfade.html" "$out/"
# IPAGothic (fonts-ipafont-gothic): the IPA Font License lets it travel with
# the page together with its licence text.
cp /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf "$out/fonts/"
cp /usr/share/doc/fonts-ipafont-gothic/copyright "$out/fonts/ipag-license.txt"
find "$out/game" -mindepth 1 -delete
# Every file of the game folder but the player's own and the movies, which
# the page does not play (a game without the movie goes on at once).
(cd "$root/build/demo-game" && find . -type f ! -name '*.ini' ! -name 'Save*' ! -name '.*' \
    ! -iname '*.mpg' ! -iname '*.mpeg' ! -iname '*.avi' ! -iname '*.wmv' -print) \
    | sed 's|^\./||' | sort > "$out/game/files.txt"
(cd "$root/build/demo-game" && while read -r f; do mkdir -p "$out/game/$(dirname "$f")"; cp "$f" "$out/game/$f"; done) \
    < "$out/game/files.txt"
echo "page: $out"

if [ $serve -eq 1 ]; then
    echo "serving on http://localhost:$port/ (Ctrl-C ends)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$out"
fi
