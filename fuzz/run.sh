#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target of a build for a bounded time, each from its seeds
# in fuzz/seeds/<target>/ plus the corpus it grew on earlier runs, and prints
# the executions of each. A crash, a leak or a timeout fails the run and
# leaves the input that caused it in <build>/fuzz-out/<target>/.
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
set -euo pipefail
build=${1:?build folder}
seconds=${2:-60}
shift 2 || true
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do
    [ -x "$f" ] && targets+=("$(basename "$f")")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets built in $build/fuzz" >&2; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

summary=()
status=0
for t in "${targets[@]}"; do
  out="$build/fuzz-out/$t"
  corpus="$build/fuzz-corpus/$t"
  mkdir -p "$out" "$corpus"
  seeds=()
  [ -d "$here/seeds/$t" ] && seeds=("$here/seeds/$t")
  [ -f "$here/$t.seeds" ] && while read -r s; do seeds+=("$here/seeds/$s"); done < "$here/$t.seeds"

  extra=()
  # A target's dictionary, or the one its family shares (fuzz_script_*).
  for d in "$here/$t.dict" "$here/${t%_*}.dict"; do
    if [ -f "$d" ]; then extra+=("-dict=$d"); break; fi
  done
  [ -f "$here/$t.options" ] && read -r -a more < "$here/$t.options" && extra+=("${more[@]}")
  echo "== $t: $seconds s"
  log="$out/log.txt"
  if (cd "$out" && "$build/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$out/" "${extra[@]}" "$corpus" "${seeds[@]}") \
        >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    summary+=("$t: ${runs:-?} executions in ${secs:-?} s, corpus $(ls "$corpus" | wc -l) inputs")
  else
    status=1
    tail -60 "$log" >&2
    summary+=("$t: FAILED, see $log and the crash-*/timeout-* files beside it")
    break
  fi
done
printf '%s\n' "${summary[@]}"
exit $status
