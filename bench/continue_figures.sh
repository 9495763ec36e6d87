#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What `m13paint --continue` of HOURS hours of continuous drawing (default 8)
# holds in memory, in the window (SDL's dummy video driver): kept as a
# session of an earlier run, continued once from power-on (which keeps
# snapshots beside its own session when it closes), then RUNS times (default
# 3) again from those snapshots. Each run's peak and settled memory SECONDS
# (default 6) seconds in, and the medians:
#
#   bench/continue_figures.sh [M13PAINT]
#
# (default: build/m13paint). Fails when a continue from the snapshots
# passes them over, or the first leaves none.
set -euo pipefail
program="${1:-$(dirname "$0")/../build/m13paint}"
hours="${HOURS:-8}"
runs="${RUNS:-3}"
seconds="${SECONDS_MEASURED:-6}"
work="$(mktemp -d)"
app=''
trap 'kill $app 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
sessions="$work/data/m13paint/sessions"
mkdir -p "$sessions"

# The drawing of replay_figures.sh, ended by an Escape as a window ends it.
awk -v hours="$hours" 'BEGIN {
  srand(1); t = 70; n = 3
  print "# m13paint session, format 1"; print "clock 10:00:00.00"; print "wait 70"
  while (t < 70 * 3600 * hours) {
    print "press left"; ++n
    k = 5 + int(rand() * 25)
    for (i = 0; i < k; ++i) { print "wait 2"; printf "move %d %d\n", int(rand() * 13) - 6, int(rand() * 13) - 6; t += 2; n += 2 }
    print "wait 2"; print "release left"; print "wait 20"; t += 22; n += 3
    r = rand()
    if (r < 0.1) { print "key space"; print "wait 5"; print "move 1 1"; print "wait 5"; t += 10; n += 4 }
    else if (r < 0.13) { print "key enter"; print "wait 10"; t += 10; n += 2 }
    printf "move %d %d\n", int(rand() * 81) - 40, int(rand() * 61) - 30; print "wait 10"; t += 10; n += 2
  }
  print "key esc"; print "wait 1"; printf "# ended by the Escape on line %d; exit status 0\n", n + 1
}' >"$sessions/20000101-000000.000Z-1.m13s.gz"

# One continue: its peak and settled memory in MB into $work/memory, its
# standard error into $work/err.
continue_once() {
  XDG_DATA_HOME="$work/data" SDL_VIDEODRIVER=dummy "$program" --continue 2>"$work/err" &
  app=$!
  sleep "$seconds"
  awk '/^VmHWM/ { peak = $2 } /^VmRSS/ { rss = $2 } END { printf "%.1f %.1f\n", peak / 1024, rss / 1024 }' \
    "/proc/$app/status" >"$work/memory"
  kill -TERM "$app"
  wait "$app" 2>/dev/null || true
  app=''
}

continue_once
read -r peak rss <"$work/memory"
echo "from power-on: peak $peak MB, settled $rss MB"
if ! ls "$sessions"/*.m13snap >/dev/null 2>&1; then
  echo "continue_figures: the first continue kept no snapshot" >&2
  exit 1
fi
: >"$work/figures"
for run in $(seq "$runs"); do
  continue_once
  read -r peak rss <"$work/memory"
  if grep -q "do not fit" "$work/err"; then
    echo "continue_figures: run $run passed the snapshots over: $(cat "$work/err")" >&2
    exit 1
  fi
  echo "from its snapshot, run $run: peak $peak MB, settled $rss MB"
  echo "$peak $rss" >>"$work/figures"
done
sort -n "$work/figures" | awk '{ p[NR] = $1 } END { printf "median peak from its snapshot: %.1f MB\n", p[int((NR + 1) / 2)] }'
