#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The timelapses' figures as the README gives them: an hour of continuous
# drawing turned into a GIF, a WebP and an MP4 at speed 8 by the real
# program, headless, REPETITIONS times in random interleaving with the same
# run without a timelapse, with giflib encoding the frames of that GIF again
# and with the ffmpeg program encoding the MP4's frames again (bench_gif). A
# timelapse's cost is the median run with it less the median run without;
# the GIF's is set against giflib's median and its size against that of
# gifsicle -O3's lossless optimisation of it, the WebP's against the GIF's,
# the MP4's against ffmpeg's (its decoding and encoding less its decoding).
# Fails when any of them cannot be measured.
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
    # "HeadlessSession/minutes:60/format:1/iterations:1/real_time_median",1,real,cpu,ms,...,file_MB,gifsicle_MB,size_x
    $1 ~ /_median"$/ {
      if ($1 ~ /format:0/) without = $3
      else if ($1 ~ /format:1/) { gif = $3; gif_mb = $11 }
      else if ($1 ~ /format:2/) { webp = $3; webp_mb = $11 }
      else if ($1 ~ /format:3/) { mp4 = $3; mp4_mb = $11 }
      else if ($1 ~ /GiflibReencode/) { floor = $4; gifsicle = $12; size = $13 }
      else if ($1 ~ /encode:0/) decode = $3
      else if ($1 ~ /encode:1/) transcode = $3
    }
    END {
      if (without == "" || gif == "" || webp == "" || mp4 == "" || floor == "" || size == "" || decode == "" ||
          transcode == "") {
        print "gif_figures.sh: a median is missing from bench_gif'"'"'s report" > "/dev/stderr"
        exit 1
      }
      printf "medians of %d interleaved runs, %d minutes of drawing at speed 8\n\n", runs, minutes
      printf "%-40s %9.0f ms\n", "headless run without a timelapse", without
      printf "%-40s %9.0f ms %8.2f MB\n", "the GIF (run with it less without)", gif - without, gif_mb
      printf "%-40s %9.0f ms\n", "giflib encoding the same frames", floor
      printf "%-40s %9.2f\n", "the GIF / giflib (time)", (gif - without) / floor
      printf "%-40s %9.3f MB\n", "gifsicle -O3 of the GIF", gifsicle
      printf "%-40s %9.2f\n", "the GIF / gifsicle -O3 (size)", size
      printf "%-40s %9.0f ms %8.2f MB\n", "the WebP", webp - without, webp_mb
      printf "%-40s %9.2f time, %.2f size\n", "the WebP / the GIF", (webp - without) / (gif - without), webp_mb / gif_mb
      printf "%-40s %9.0f ms %8.2f MB\n", "the MP4 at 4x", mp4 - without, mp4_mb
      printf "%-40s %9.0f ms\n", "ffmpeg encoding the same frames", transcode - decode
      printf "%-40s %9.2f\n", "the MP4 / ffmpeg", (mp4 - without) / (transcode - decode)
    }' <<<"$csv"
