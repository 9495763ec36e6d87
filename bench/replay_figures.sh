#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a fast replay costs the window under a private X server without a GPU
# (Xvfb, with a window manager): an hour of drawing, recorded as a script,
# replayed in the window at each speed of SPEEDS, and the window's share of
# a core over SECONDS seconds of it; beside it, the same hour replayed
# headless (the machine's own work, the floor). RUNS runs, then the medians:
#
#   bench/replay_figures.sh [M13PAINT]
#
# (default: build/m13paint). Needs Xvfb, openbox and awk.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=private_x.sh
. "$here/private_x.sh"
program="${1:-$here/../build/m13paint}"
runs="${RUNS:-5}"
speeds="${SPEEDS:-8 64}"
seconds="${SECONDS_MEASURED:-10}"
work="$(mktemp -d)"
wm='' server='' app=''
trap 'kill $app $wm $server 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

# An hour of machine time: strokes of random motion, tool changes, clears.
awk 'BEGIN {
  srand(1); t = 70; print "clock 10:00:00.00"; print "wait 70"
  while (t < 70 * 3600) {
    print "press left"
    n = 5 + int(rand() * 25)
    for (i = 0; i < n; ++i) { print "wait 2"; printf "move %d %d\n", int(rand() * 13) - 6, int(rand() * 13) - 6; t += 2 }
    print "wait 2"; print "release left"; print "wait 20"; t += 22
    r = rand()
    if (r < 0.1) { print "key space"; print "wait 5"; print "move 1 1"; print "wait 5"; t += 10 }
    else if (r < 0.13) { print "key enter"; print "wait 10"; t += 10 }
    printf "move %d %d\n", int(rand() * 81) - 40, int(rand() * 61) - 30; print "wait 10"; t += 10
  }
}' >"$work/hour.m13s"

start_private_x "$work" 1600x1200x24
tick=$(getconf CLK_TCK)

cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
for run in $(seq "$runs"); do
  for speed in $speeds; do
    "$program" --replay "$work/hour.m13s" --speed "$speed" --no-record --scale 4 2>/dev/null &
    app=$!
    sleep 2
    before=$(cpu "$app") start=$(date +%s.%N)
    sleep "$seconds"
    after=$(cpu "$app") end=$(date +%s.%N)
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=''
    awk -v a="$after" -v b="$before" -v s="$start" -v e="$end" -v t="$tick" -v sp="$speed" \
      'BEGIN { printf "speed-%s %.2f\n", sp, 100 * (a - b) / t / (e - s) }' >>"$work/figures"
  done
  # The floor: the same work headless, as a share of a core at speed 64.
  start=$(date +%s.%N)
  "$program" --headless --script "$work/hour.m13s" 2>/dev/null || true
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "headless-at-64 %.2f\n", 100 * (e - s) / (3600 / 64) }' >>"$work/figures"
  echo "run $run: $(tail -n "$(($(wc -w <<<"$speeds") + 1))" "$work/figures" | tr '\n' ' ')"
done
echo "median of $runs runs (% of a core)"
sort -k1,1 -k2,2g "$work/figures" | awk '
  function flush() { if (n) printf "%s %.2f\n", key, n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
  $1 != key { flush(); key = $1; n = 0 }
  { v[++n] = $2 }
  END { flush() }'
