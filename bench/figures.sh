#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shapes' figures as the README gives them: every benchmark of
# bench_shapes run REPETITIONS times in random interleaving (so that a busy
# moment of a shared machine falls on all drawers alike), and the median CPU
# time of each drawer side by side with the speed-ups over SDL2_gfx on
# 32-bit and on 8-bit pixels; the page operations in GB/s beside the
# memcpy / memset of the same bytes measured in the same run.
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

run |
  awk -F, -v runs="$repetitions" '
    # "shape/mix/drawer_median",iterations,real,cpu,unit,bytes/s,items/s,...
    $1 ~ /_median"$/ {
      name = $1
      gsub(/"/, "", name)
      sub(/_median$/, "", name)
      split(name, part, "/")
      key = part[1] "/" part[2]
      ns[key, part[3]] = $4
      rate[key, part[3]] = $6
    }
    END {
      # The order the benchmarks are registered in, whatever order they ran.
      count = split("pixel/on_surface pixel/clipped rectangle/on_surface rectangle/clipped " \
                    "filled_rectangle/on_surface filled_rectangle/clipped line/on_surface " \
                    "line/clipped circle/on_surface circle/clipped disc/on_surface disc/clipped " \
                    "text/on_surface page/copy page/clear page/present", order, " ")
      printf "medians of %d interleaved runs, CPU time per shape\n\n", runs
      printf "%-28s %10s %14s %7s %14s %7s\n", "shape / mix", "m13 ns", "sdl2_gfx_32 ns", "x", "sdl2_gfx_8 ns", "x"
      for (i = 1; i <= count; ++i) {
        k = order[i]
        if (k ~ /^page\// || !((k, "m13") in ns)) continue
        printf "%-28s %10.1f %14.1f %7.1f %14.1f %7.1f\n", k, ns[k, "m13"],
               ns[k, "sdl2_gfx_32"], ns[k, "sdl2_gfx_32"] / ns[k, "m13"],
               ns[k, "sdl2_gfx_8"], ns[k, "sdl2_gfx_8"] / ns[k, "m13"]
      }
      printf "\n%-28s %10s %22s\n", "page operation", "m13 GB/s", "memcpy / memset GB/s"
      for (i = 1; i <= count; ++i) {
        k = order[i]
        if (k !~ /^page\// || !((k, "m13") in ns)) continue
        base = (k == "page/clear") ? "memset" : "memcpy"
        printf "%-28s %10.1f %22.1f\n", k, rate[k, "m13"] / 1e9, rate[k, base] / 1e9
      }
    }'
