#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The long soak: FRAMES frames of random input, and a run a tenth as long;
# both must pass their checks, and the long one must peak at the same
# memory (VmHWM) as the short one. Address randomisation moves the peak by
# a few dozen pages from run to run, so both run without it where the
# machine allows; elsewhere a difference of up to 256 kB is let pass.
#   soak/run.sh SOAK_BINARY [FRAMES] [SEED]
set -euo pipefail
soak=${1:?soak binary}
frames=${2:-1000000}
seed=${3:-1}
short=$((frames / 10))

fixed=(setarch "$(uname -m)" -R)
slack=0
if ! "${fixed[@]}" true 2>/dev/null; then
  fixed=()
  slack=256
fi

run() {
  local n=$1 start=$SECONDS out
  if ! out=$("${fixed[@]}" "$soak" --frames "$n" --seed "$seed"); then
    echo "soak: the run of $n frames failed" >&2
    exit 1
  fi
  echo "$out ($((SECONDS - start)) s)" >&2
  sed -n 's/.*VmHWM-kB \([0-9]*\).*/\1/p' <<<"$out"
}

echo "soak: $short frames, then $frames, seed $seed" >&2
peak_short=$(run "$short")
peak_long=$(run "$frames")
echo "peak memory (VmHWM): $peak_short kB at $short frames, $peak_long kB at $frames frames"
if [ $((peak_long - peak_short)) -gt "$slack" ]; then
  echo "soak: the peak memory grew with the length of the run" >&2
  exit 1
fi
