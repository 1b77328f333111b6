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
for session in demo-first demo-second; do
  velorim_log "$session under memcheck"
  "${memcheck[@]}" "$hostsim" run --quiet --data "$data" "examples/$session.session"
done

# And the validator's battery in process, so that memcheck watches the module through its load
# cycles, event streams and restarts. Memcheck holds freed memory back, so it, not the resident
# memory bound, is the leak check here.
velorim_log "hostsim validate under memcheck"
"${memcheck[@]}" "$hostsim" validate --in-process --seed 40 --cycles 100 --events 10000 --crash-runs 2 \
  --cycle-growth-bound 0
