#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The GIF's figure as the README gives it: an hour of continuous drawing
# turned into a GIF at speed 8 by the real program, headless, REPETITIONS
# times in random interleaving with the same run without a GIF and with
# giflib encoding the frames of that GIF again (bench_gif). The GIF's cost is
# the median run with it less the median run without; the figure is that
# cost over giflib's median, and the GIF's size over that of gifsicle -O3's
# lossless optimisation of it. Fails when any of them cannot be measured.
#   bench/gif_figures.sh [REPETITIONS] [MINUTES]    (from the repository's top)
set -euo pipefail
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
repetitions=${1:-5}
minutes=${2:-60}
args="--benchmark_filter=minutes:$minutes/ --benchmark_repetitions=$repetitions"
args+=" --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true --benchmark_format=csv"
echo "bench/gif_figures.sh $repetitions $minutes, $(date -u +%Y-%m-%d), $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
if ! csv="$(make --no-print-directory -s bench BENCHMARKS=bench_gif JOBS="${JOBS:-4}" ARGS="$args" 2>"$log")"; then
  cat "$log" >&2
  echo "gif_figures.sh: bench_gif could not measure (above)" >&2
  exit 1
fi
awk -F, -v runs="$repetitions" -v minutes="$minutes" '
    # "HeadlessSession/minutes:60/gif:1/iterations:1/real_time_median",1,real,cpu,ms,...,gif_MB,gifsicle_MB,size_x
    $1 ~ /_median"$/ {
      if ($1 ~ /gif:1/) with = $3
      else if ($1 ~ /gif:0/) without = $3
      else if ($1 ~ /GiflibReencode/) { floor = $4; ours = $11; gifsicle = $12; size = $13 }
    }
    END {
      if (with == "" || without == "" || floor == "" || size == "") {
        print "gif_figures.sh: a median is missing from bench_gif'"'"'s report" > "/dev/stderr"
        exit 1
      }
      printf "medians of %d interleaved runs, %d minutes of drawing at speed 8\n\n", runs, minutes
      printf "%-36s %9.0f ms\n", "headless run without a GIF", without
      printf "%-36s %9.0f ms\n", "headless run with --gif", with
      printf "%-36s %9.0f ms\n", "the GIF (the difference)", with - without
      printf "%-36s %9.0f ms\n", "giflib encoding the same frames", floor
      printf "%-36s %9.2f\n", "the GIF / giflib (time)", (with - without) / floor
      printf "%-36s %9.3f MB\n", "gifsicle -O3 of the GIF", gifsicle
      printf "%-36s %9.2f\n", "the GIF / gifsicle -O3 (size)", size
    }' <<<"$csv"
