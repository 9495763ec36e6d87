#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's costs under a private X server without a GPU (Xvfb, with a
# window manager), as window_figures.cpp measures them: RUNS runs, each of
# the program with --run-ahead 3 and --run-ahead 0, then of a plain SDL
# window of the same size that draws a square where each motion puts the
# pointer, for its latency beside ours on the same display:
#
#   bench/window_figures.sh [M13PAINT [OPTIONS...]]
#
# (default: build/m13paint --scale 4 --no-record). SCREEN sets the screen
# size (default 1600x1200x24). Ends with the median of the runs of each
# figure. Needs Xvfb, openbox, xdotool, libx11-dev and libsdl2-dev.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=private_x.sh
. "$here/private_x.sh"
runs="${RUNS:-5}"
screen="${SCREEN:-1600x1200x24}"
if [ $# -eq 0 ]; then
  set -- "$here/../build/m13paint" --scale 4 --no-record
fi
work="$(mktemp -d)"
wm='' server=''
trap 'kill $wm $server 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -o "$work/window_figures" "$here/window_figures.cpp" -lX11

# The reference: as plain as an SDL window gets, asleep until an event, and
# at each batch of motions the square moved and only its two places put on
# screen. Its surface is put on screen as ours is under Xvfb, without
# OpenGL, so that the two differ only in what happens before a frame.
cat >"$work/plain.cpp" <<'CPP'
#include <SDL.h>
int main(int, char**) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 2;
    SDL_Window* window = SDL_CreateWindow("plain-sdl2", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 800, 0);
    if (window == nullptr) return 2;
    SDL_ShowCursor(SDL_DISABLE);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_Rect square = {640 - 8, 400 - 8, 16, 16};
    SDL_FillRect(surface, nullptr, 0);
    SDL_FillRect(surface, &square, 0xFFFFFFFF);
    SDL_UpdateWindowSurface(window);
    for (SDL_Event event; SDL_WaitEvent(&event);) {
        SDL_Rect old = square;
        bool moved = false;
        do {
            if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
                SDL_Quit();
                return 0;
            }
            if (event.type == SDL_MOUSEMOTION) {
                square.x = event.motion.x - 8;
                square.y = event.motion.y - 8;
                moved = true;
            }
            if (event.type == SDL_WINDOWEVENT) {
                surface = SDL_GetWindowSurface(window);
                SDL_FillRect(surface, nullptr, 0);
                SDL_FillRect(surface, &square, 0xFFFFFFFF);
                SDL_UpdateWindowSurface(window);
            }
        } while (SDL_PollEvent(&event));
        if (moved) {
            SDL_FillRect(surface, &old, 0);
            SDL_FillRect(surface, &square, 0xFFFFFFFF);
            SDL_Rect rects[2] = {old, square};
            SDL_UpdateWindowSurfaceRects(window, rects, 2);
        }
    }
    return 0;
}
CPP
# shellcheck disable=SC2046
g++ -O2 -o "$work/plain" "$work/plain.cpp" $(sdl2-config --cflags --libs)

start_private_x "$work" "$screen"
cd "$work"
measure() {
  local label="$1"
  shift
  printf '%-14s ' "$label"
  if ! WINDOW_FIGURES_DATA="$work/$label.data" "$work/window_figures" "$@"; then
    failures=$((failures + 1))
  fi
}
failures=0
# One after the other in each run, so that a slow spell of a shared machine
# falls on all three.
for run in $(seq "$runs"); do
  echo "run $run"
  measure run-ahead-3 "$@" --run-ahead 3
  measure run-ahead-0 "$@" --run-ahead 0
  measure plain-sdl2 --plain --title '^plain-sdl2$' "$work/plain"
done
echo "median of $runs runs (ms; r = retraces of 1000/70 ms)"
for label in run-ahead-3 run-ahead-0 plain-sdl2; do
  [ -s "$work/$label.data" ] || continue
  printf '%-14s ' "$label"
  sort -k1,1 -k2,2g "$work/$label.data" | awk '
    function flush() {
      if (n == 0) return
      m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      if (key ~ /^(move|press).*_ms$/) printf "%s %.1f (%.2f r)  ", key, m, m / (1000 / 70)
      else printf "%s %.6g  ", key, m
    }
    $1 != key { flush(); key = $1; n = 0 }
    $2 != -1 { v[++n] = $2 }
    END { flush(); print "" }'
done
if [ "$failures" -gt 0 ]; then
  echo "window_figures.sh: $failures of $((runs * 3)) runs missed what they measure (above): no figures" >&2
  exit 1
fi
