# Shared by the project's commands: where things are, and installing what a fresh machine lacks.
# shellcheck shell=bash

VELORIM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export VELORIM_ROOT

velorim_log() { printf '\n==> %s\n' "$*"; }

# velorim_require_packages PKG...: installs the Debian packages that are missing when run as
# root; otherwise prints the exact apt-get line and stops. An install prints one line, naming the
# log that keeps apt's whole output; that output is shown only when the install fails.
velorim_require_packages() {
  local missing=() pkg log
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  if [[ $(id -u) -eq 0 ]]; then
    mkdir -p "$VELORIM_ROOT/build"
    log=$VELORIM_ROOT/build/apt-$(date +%Y%m%d-%H%M%S)-$$.log
    echo "installing ${missing[*]} (apt's output: $log)"
    # Another apt on the machine (an unattended upgrade, a second checkout's stage) holds dpkg's
    # lock for a while; waiting for it beats failing a stage that would have installed in a minute.
    if ! {
      DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update &&
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y "${missing[@]}"
    } >"$log" 2>&1; then
      cat "$log" >&2
      echo "installing ${missing[*]} failed; apt's output above is kept in $log" >&2
      exit 1
    fi
  else
    echo "These packages are missing. Install them, then run this again:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# What every Linux build needs; the scripts that source this file install it. libsdl2-dev and
# libedit-dev give hostsim its live window and its line editor; libcli11-dev and
# nlohmann-json3-dev (header-only) its command lines and the validator's JSON; tmux is a terminal
# for the tests that type at hostsim as a person would; strace shows the save's flushes reaching
# the kernel.
# shellcheck disable=SC2034
VELORIM_LINUX_PACKAGES=(cmake ninja-build g++ libgtest-dev libbenchmark-dev libcairo2-dev
  pkgconf fonts-dejavu-core tmux libsdl2-dev libedit-dev libcli11-dev nlohmann-json3-dev strace)
# What the suites that show hostsim's window as a person sees it need: a virtual X server, key
# presses through it, screenshots.
# shellcheck disable=SC2034
VELORIM_LIVE_TEST_PACKAGES=(xvfb xdotool imagemagick)

# The parallel jobs of every build and test: VELORIM_JOBS when set (a machine whose cores are
# shared), else every core. A value that is no count stops the command here, before it builds.
if [[ -n ${VELORIM_JOBS:-} && ! $VELORIM_JOBS =~ ^[1-9][0-9]*$ ]]; then
  echo "VELORIM_JOBS must be a whole number of jobs, 1 or more (it is \"$VELORIM_JOBS\")" >&2
  exit 2
fi
velorim_jobs() { echo "${VELORIM_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# velorim_configure_asan: `cmake --preset asan`, the clang tree of the sanitize and fuzz stages.
# A build/asan that another compiler configured (GCC built that tree before it took the fuzz
# targets in) is configured afresh: CMake would first read the old cache with the old compiler,
# stop where the fuzz targets need clang, and notice the change only after that.
velorim_configure_asan() {
  local tree=$VELORIM_ROOT/build/asan fresh=()
  if [[ -f $tree/CMakeCache.txt ]] && ! grep -qsx 'set(CMAKE_CXX_COMPILER_ID "Clang")' \
    "$tree"/CMakeFiles/*/CMakeCXXCompiler.cmake; then
    velorim_log "build/asan was configured by another compiler than clang: configuring it afresh"
    fresh=(--fresh)
  fi
  cmake --preset asan "${fresh[@]}"
}
