#!/usr/bin/env bash
# Plays a short scripted session in the window under a private Xvfb server
# with xdotool, recording it: record_play.sh TALEX GAME_DIR RECORD_FILE.
# Exit 77 when no X server can be started (the caller skips), 0 when the
# play ran, else a failure.
set -uo pipefail
talex=$1 game=$2 record=$3
work=$(mktemp -d /tmp/talex-rec-XXXXXX)
xvfb_pid="" talex_pid=""
cleanup() {
  [ -n "$talex_pid" ] && kill "$talex_pid" 2>/dev/null && wait "$talex_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

command -v Xvfb >/dev/null || exit 77
# A display number of its own: Xvfb writes the one it took.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || exit 77
  sleep 0.1
done
[ -s "$work/display" ] || exit 77
export DISPLAY=:$(head -n1 "$work/display")

mkdir -p "$work/run"
XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
  "$talex" --game "$game" --record "$record" >"$work/talex.log" 2>&1 &
talex_pid=$!
win=$(timeout 30 xdotool search --sync --onlyvisible --pid "$talex_pid" | head -n1)
if [ -z "$win" ]; then
  echo "no window appeared"; cat "$work/talex.log"; exit 1
fi
sleep 2
# The pointer on the screen gives the window the keyboard (no window manager).
xdotool mousemove --window "$win" 400 300
sleep 0.3
xdotool click 1; sleep 0.8          # the first message
xdotool click 1; sleep 0.8          # the second message
xdotool key Down; sleep 0.3         # the choice list: the first row,
xdotool key Down; sleep 0.3         # the second row,
xdotool key Return; sleep 0.8       # picked
xdotool key shift+F2; sleep 2.5     # a quick save at the third message
if ! kill -0 "$talex_pid" 2>/dev/null; then
  echo "the window ended early"; cat "$work/talex.log"; exit 1
fi
xdotool key alt+F4; sleep 1         # the exit item, and its question
xdotool key y
for _ in $(seq 100); do
  kill -0 "$talex_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$talex_pid" 2>/dev/null; then
  echo "the window did not close"; cat "$work/talex.log"; exit 1
fi
wait "$talex_pid"
talex_pid=""
exit 0
