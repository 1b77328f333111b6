# shellcheck shell=bash
# The libFuzzer targets, each run for a bounded time from its committed seed corpus; a crash, a
# sanitizer report or a mismatch with the reference fails. They are built in the sanitize stage's
# clang tree (configure preset asan, build preset fuzz): after that stage they are already there,
# and run alone this stage configures that tree and builds only them.
# VELORIM_JOBS caps the parallel jobs, of the build and of the targets run side by side (default:
# all cores).
# VELORIM_FUZZ_SECONDS sets the time per target (30 by default).
set -euo pipefail
# shellcheck source=../lib/common.sh
source "$(dirname "$0")/../lib/common.sh"
cd "$VELORIM_ROOT"
velorim_require_packages "${VELORIM_LINUX_PACKAGES[@]}" clang libclang-rt-14-dev
velorim_configure_asan
cmake --build --preset fuzz -j "${VELORIM_JOBS:-$(velorim_jobs)}"

seconds=${VELORIM_FUZZ_SECONDS:-30}
work=build/asan/fuzz-run
rm -rf "$work"
mkdir -p "$work"
targets=(counts_decoder_fuzz speeds_decoder_fuzz session_script_fuzz host_events_fuzz
  config_round_trip_fuzz)
# fuzz_one TARGET: the target for its whole time from its committed seeds; its outcome in
# $work/TARGET.status, its output in $work/TARGET.log.
fuzz_one() {
  local target=$1 binary=build/asan/fuzz/$1 status=0
  if [[ ! -x $binary ]]; then
    echo "$target was not built" >"$work/$target.log"
    echo 127 >"$work/$target.status"
    return
  fi
  # New inputs go to a corpus of the run's own; the committed seeds are only read.
  mkdir -p "$work/$target"
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$target-" "$work/$target" "fuzz/corpus/$target" \
    >"$work/$target.log" 2>&1 || status=$?
  echo "$status" >"$work/$target.status"
}
# A target is one process on one core, so as many run side by side as there are jobs; each still
# gets its whole time, the stage's wall time shrinks.
jobs=${VELORIM_JOBS:-$(velorim_jobs)}
velorim_log "fuzzing ${targets[*]} for $seconds s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
  status=$(cat "$work/$target.status" 2>/dev/null || echo "unknown: it left no outcome")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -1)
  if [[ $status != 0 ]]; then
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
