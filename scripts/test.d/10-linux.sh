# shellcheck shell=bash
# The Linux build: the module, the simulated host and every suite, under ctest.
set -euo pipefail
# shellcheck source=../lib/common.sh
source "$(dirname "$0")/../lib/common.sh"
cd "$VELORIM_ROOT"
velorim_require_packages "${VELORIM_LINUX_PACKAGES[@]}" "${VELORIM_LIVE_TEST_PACKAGES[@]}"
cmake --preset ci
cmake --build --preset ci -j "$(velorim_jobs)"
ctest --preset ci -j "$(velorim_jobs)"
