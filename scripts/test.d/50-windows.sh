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

# One Wine server for every test, started before the first and ended after the last. Left to
# itself, each Wine program's server quits a moment after its last client, and the next program
# starts a new one with a new set of Wine's own services; with many programs side by side, a
# program can then come up against a server on its way out. The prefix is the one
# cmake/wine-run.sh uses; its first program makes it, under the server started here.
export WINEPREFIX=$VELORIM_ROOT/build/windows/wine-prefix WINEDEBUG=-all
wineserver=${VELORIM_WINESERVER:-/usr/lib/wine/wineserver64}
mkdir -p "$WINEPREFIX"
server_log=build/windows/wineserver.log
"$wineserver" --foreground --persistent >"$server_log" 2>&1 &
server=$!
# shellcheck disable=SC2317 # run by the trap
end_server() {
  "$wineserver" --kill >/dev/null 2>&1 || true
  wait "$server" 2>/dev/null || true
}
trap end_server EXIT
cmake/wine-run.sh build/windows cmd /c exit >/dev/null 2>&1 || true

status=0
ctest --preset windows -j "$jobs" || status=$?
if ! kill -0 "$server" 2>/dev/null; then
  echo "windows stage: the Wine server ended during the tests (its output: $server_log)" >&2
  status=1
fi
echo "windows stage: build $((built - started)) s, tests under Wine $((SECONDS - built)) s"
exit "$status"
