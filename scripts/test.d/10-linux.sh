# shellcheck shell=bash
# The Linux build: the module, the simulated host and every suite, under ctest. In the quick local
# mode (--changed) only the suites of what changed run.
set -euo pipefail
# shellcheck source=../lib/common.sh
source "$(dirname "$0")/../lib/common.sh"
# shellcheck source=../lib/changed.sh
source "$(dirname "$0")/../lib/changed.sh"
cd "$VELORIM_ROOT"
velorim_require_packages "${VELORIM_LINUX_PACKAGES[@]}" "${VELORIM_LIVE_TEST_PACKAGES[@]}"
selection=()
if velorim_changed; then
  mapfile -t suites < <(velorim_changed_suites)
  if [[ ${#suites[@]} -eq 0 ]]; then
    echo "--changed: nothing changed reaches a test suite; no build, no tests"
    exit 0
  fi
  echo "--changed: the suites of ${suites[*]}"
fi
cmake --preset ci
cmake --build --preset ci -j "$(velorim_jobs)"
if velorim_changed && [[ " ${suites[*]} " != *" . "* ]]; then
  folders=$(IFS='|' && echo "${suites[*]}")
  numbers=$(cmake -DBUILD=build/ci -DFOLDERS="$folders" -P scripts/lib/changed_tests.cmake 2>&1)
  if [[ -z $numbers ]]; then
    echo "--changed: the suites of ${suites[*]} hold no test"
    exit 0
  fi
  selection=(-I "0,0,0,$numbers")
fi
ctest --preset ci -j "$(velorim_jobs)" "${selection[@]}"
