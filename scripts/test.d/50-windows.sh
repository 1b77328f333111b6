# The Windows build: Velorim.dll, pluginsdk.dll and the test executables cross-built with
# MinGW-w64, every test run under Wine. VELORIM_JOBS caps the parallel jobs (default: all cores).
# shellcheck shell=bash
set -euo pipefail
# shellcheck source=../lib/common.sh
source "$(dirname "$0")/../lib/common.sh"
cd "$VELORIM_ROOT"

# googletest: its sources, which the cross build compiles with its own toolchain; CLI11 and
# nlohmann-json: header-only, the cross build compiles them too; tmux: a terminal for the tests
# that type at hostsim as a person would.
VELORIM_WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest
  libcli11-dev nlohmann-json3-dev tmux)
velorim_require_packages "${VELORIM_WINDOWS_PACKAGES[@]}"

jobs=${VELORIM_JOBS:-$(velorim_jobs)}
started=$SECONDS
cmake --preset windows
cmake --build --preset windows -j "$jobs"
built=$SECONDS
status=0
ctest --preset windows -j "$jobs" || status=$?
echo "windows stage: build $((built - started)) s, tests under Wine $((SECONDS - built)) s"
exit "$status"
