# shellcheck shell=bash
# The demo's two sessions through hostsim, and the validator's battery in process, under
# valgrind's memcheck: any memory error, or a leak that nothing points to any more, fails.
# VELORIM_JOBS caps the parallel jobs (default: all cores).
set -euo pipefail
# shellcheck source=../lib/common.sh
source "$(dirname "$0")/../lib/common.sh"
cd "$VELORIM_ROOT"
velorim_require_packages "${VELORIM_LINUX_PACKAGES[@]}" valgrind
cmake --preset ci
cmake --build --preset ci -j "${VELORIM_JOBS:-$(velorim_jobs)}" --target hostsim

hostsim=build/ci/hostsim/cli/hostsim
data=build/ci/valgrind-demo
rm -rf "$data"
# fontconfig, under cairo's text in the snapshots, keeps font patterns for the life of the
# process and drops its last pointer to some of them at exit: the system library's, not ours.
suppressions=build/ci/valgrind-fontconfig.supp
cat >"$suppressions" <<'SUPP'
{
   fontconfig keeps its font patterns for the life of the process
   Memcheck:Leak
   match-leak-kinds: definite
   ...
   obj:*/libfontconfig.so*
   ...
}
SUPP
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=definite
  --errors-for-leak-kinds=definite --track-origins=yes --suppressions="$suppressions" --quiet)
# The validator's battery in process, so that memcheck watches the module through its load
# cycles, event streams and restarts. Memcheck holds freed memory back, so it, not the resident
# memory bound, is the leak check here. Memcheck runs a program on one core, so the battery runs
# beside the sessions (which wait on their real time), its output shown when both are done.
velorim_log "hostsim validate under memcheck, beside the demo's sessions"
validate_log=build/ci/valgrind-validate.log
"${memcheck[@]}" "$hostsim" validate --in-process --seed 40 --cycles 100 --events 10000 \
  --crash-runs 2 --cycle-growth-bound 0 >"$validate_log" 2>&1 &
validate=$!
sessions=0
for session in demo-first demo-second; do
  velorim_log "$session under memcheck"
  "${memcheck[@]}" "$hostsim" run --quiet --data "$data" "examples/$session.session" || sessions=$?
  [[ $sessions -eq 0 ]] || break
done
status=0
wait "$validate" || status=$?
velorim_log "hostsim validate under memcheck (exit status $status)"
cat "$validate_log"
[[ $sessions -eq 0 && $status -eq 0 ]]
