#!/usr/bin/env bash
# The window's costs under a private X server without a GPU (Xvfb, with a
# window manager), as window_figures.cpp measures them: RUNS runs of
#
#   bench/window_figures.sh [M13PAINT [OPTIONS...]]
#
# (default: build/m13paint --scale 4 --no-record). SCREEN sets the screen
# size (default 1600x1200x24). Needs Xvfb, openbox, xdotool and libx11-dev.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
runs="${RUNS:-5}"
screen="${SCREEN:-1600x1200x24}"
if [ $# -eq 0 ]; then
  set -- "$here/../build/m13paint" --scale 4 --no-record
fi
work="$(mktemp -d)"
wm= server=
trap 'kill $wm $server 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -o "$work/window_figures" "$here/window_figures.cpp" -lX11

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
# CI's dummy driver would show nothing; the figures are of a real window.
export SDL_VIDEODRIVER=x11
export XDG_DATA_HOME="$work/data"
cd "$work"
for _ in $(seq "$runs"); do
  "$work/window_figures" "$@"
done
