#!/usr/bin/env bash
# Runs one Windows program of the cross build under Wine: wine-run.sh BUILD_DIR PROGRAM [ARG...].
# The Wine prefix lives in the build tree, so a build never touches the user's own, and the
# build's DLLs are found on WINEPATH wherever they were linked.
set -euo pipefail

build_dir=$(cd "$1" && pwd)
shift

wine=${VELORIM_WINE:-/usr/lib/wine/wine64}
if [[ ! -x $wine ]]; then
  echo "wine-run.sh: no Wine at $wine (Debian package wine64)" >&2
  exit 127
fi

export WINEPREFIX="$build_dir/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would wait for a person.
export WINEDLLOVERRIDES="mscoree,mshtml="

# A new prefix is made once: tests that ctest starts side by side wait for the first.
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  exec 9>"$build_dir/wine-prefix.lock"
  flock 9
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    "$wine" wineboot --init >/dev/null 2>&1
  fi
  flock -u 9
  exec 9>&-
fi

# Every directory of the build that holds one of its DLLs, as Windows paths on Wine's Z: drive.
dll_path=
while IFS= read -r dir; do
  dll_path+="${dll_path:+;}Z:${dir//\//\\}"
done < <(find "$build_dir" -path "$WINEPREFIX" -prune -o -name '*.dll' -printf '%h\n' | sort -u)
export WINEPATH="$dll_path"

exec "$wine" "$@"
