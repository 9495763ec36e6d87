#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shapes' figures as the README gives them: every benchmark of
# bench_shapes run REPETITIONS times in random interleaving (so that a busy
# moment of a shared machine falls on all drawers alike), and the median CPU
# time of each drawer side by side: ours, its floor (the same pixels written
# by memset of each run, a store for a pixel alone) and SDL2_gfx on 32-bit and
# on 8-bit pixels, each ratio taken within the one run; then the pixels each
# lights a nanosecond, since the peers light other pixels for some shapes
# (the bench's own lines below the table say which, and how many).
#   bench/figures.sh [REPETITIONS] [MIN_SECONDS]    (from the repository's top)
# BENCH_SHAPES=path runs that bench_shapes instead of building this tree's,
# to set two builds side by side.
set -euo pipefail
repetitions=${1:-7}
min_seconds=${2:-0.2}
if [ "$repetitions" -lt 2 ]; then
  echo "figures.sh: a median needs at least 2 repetitions" >&2
  exit 2
fi

args="--benchmark_repetitions=$repetitions --benchmark_enable_random_interleaving=true"
args+=" --benchmark_report_aggregates_only=true --benchmark_min_time=$min_seconds --benchmark_format=csv"
run() {
  if [ -n "${BENCH_SHAPES:-}" ]; then
    # shellcheck disable=SC2086 # the arguments are words
    "$BENCH_SHAPES" $args
  else
    make --no-print-directory -s bench BENCHMARKS=bench_shapes JOBS="${JOBS:-4}" ARGS="$args"
  fi
}

notes=$(mktemp)
trap 'rm -f "$notes"' EXIT
echo "bench/figures.sh $repetitions $min_seconds, $(date -u +%Y-%m-%d), $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
run 2> >(grep '^bench_shapes:' > "$notes") |
  awk -F, -v runs="$repetitions" '
    # "shape/mix/drawer_median",iterations,real,cpu,unit,bytes/s,items/s,label,error,message,pixels/s
    $1 ~ /_median"$/ {
      name = $1
      gsub(/"/, "", name)
      sub(/_median$/, "", name)
      split(name, part, "/")
      key = part[1] "/" part[2]
      ns[key, part[3]] = $4
      px[key, part[3]] = $11 / 1e9
    }
    END {
      # The order the benchmarks are registered in, whatever order they ran.
      count = split("pixel/on_surface pixel/clipped rectangle/on_surface rectangle/clipped " \
                    "filled_rectangle/on_surface filled_rectangle/clipped line/on_surface " \
                    "line/clipped circle/on_surface circle/clipped disc/on_surface disc/clipped " \
                    "text/on_surface", order, " ")
      printf "medians of %d interleaved runs, CPU time per shape, and pixels lit per ns\n\n", runs
      printf "%-28s %8s %8s %6s %9s %6s %9s %6s %6s %6s %6s\n", "shape / mix", "m13 ns", "floor ns", "/floor",
             "gfx_32 ns", "x", "gfx_8 ns", "x", "m13", "gfx_32", "gfx_8"
      for (i = 1; i <= count; ++i) {
        k = order[i]
        if (!((k, "m13") in ns)) continue
        m = ns[k, "m13"]
        printf "%-28s %8.1f %8.1f %6.2f %9.1f %6.1f %9.1f %6.1f %6.2f %6.2f %6.2f\n", k, m, ns[k, "floor"],
               m / ns[k, "floor"], ns[k, "sdl2_gfx_32"], ns[k, "sdl2_gfx_32"] / m, ns[k, "sdl2_gfx_8"],
               ns[k, "sdl2_gfx_8"] / m, px[k, "m13"], px[k, "sdl2_gfx_32"], px[k, "sdl2_gfx_8"]
      }
    }'
wait
echo
sed 's/^bench_shapes: //' "$notes"
