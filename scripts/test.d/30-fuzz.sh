# shellcheck shell=bash
# The libFuzzer targets, built with clang (preset fuzz), each run for a bounded time from its
# committed seed corpus; a crash, a sanitizer report or a mismatch with the reference fails.
# VELORIM_JOBS caps the parallel jobs (default: all cores).
# VELORIM_FUZZ_SECONDS sets the time per target (30 by default).
set -euo pipefail
# shellcheck source=../lib/common.sh
source "$(dirname "$0")/../lib/common.sh"
cd "$VELORIM_ROOT"
velorim_require_packages "${VELORIM_LINUX_PACKAGES[@]}" clang libclang-rt-14-dev
cmake --preset fuzz
cmake --build --preset fuzz -j "${VELORIM_JOBS:-$(velorim_jobs)}"

seconds=${VELORIM_FUZZ_SECONDS:-30}
work=build/fuzz/run
rm -rf "$work"
mkdir -p "$work"
failed=()
for target in counts_decoder_fuzz speeds_decoder_fuzz session_script_fuzz host_events_fuzz; do
  binary=build/fuzz/fuzz/$target
  if [[ ! -x $binary ]]; then
    echo "$target was not built" >&2
    failed+=("$target")
    continue
  fi
  # New inputs go to a corpus of the run's own; the committed seeds are only read.
  mkdir -p "$work/$target"
  velorim_log "fuzzing $target for $seconds s"
  status=0
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$target-" "$work/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -1)
  if [[ $status -ne 0 ]]; then
    tail -40 "$work/$target.log" >&2
    echo "$target FAILED (exit status $status); the input is under $work/$target-*" >&2
    failed+=("$target")
  else
    echo "$target: ${runs:-?} executions in $seconds s, no crash or mismatch"
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
