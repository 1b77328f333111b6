# shellcheck shell=bash
# The cheap checks, before anything is built: clang-format on every C++ file, clang-tidy on the
# project's sources with the compile commands of a configure-only build (preset lint, clang, every
# optional part on), shellcheck on every script, and every C++ source named in a list file, so a
# forgotten one fails here instead of silently never being compiled.
# VELORIM_JOBS caps the parallel clang-tidy runs (default: all cores).
set -euo pipefail
# shellcheck source=../lib/common.sh
source "$(dirname "$0")/../lib/common.sh"
cd "$VELORIM_ROOT"
velorim_require_packages "${VELORIM_LINUX_PACKAGES[@]}" clang clang-format clang-tidy shellcheck

jobs=$(velorim_jobs)
work=build/lint
failed=()

# The project's own files: build trees and the fuzzers' corpora are not ours to lint.
project_files() {
  find . \( -path ./.git -o -path './build*' -o -path ./out -o -path ./hostsim-data \
    -o -path ./fuzz/corpus \) -prune -o -type f "$@" -print | sed 's|^\./||' | sort
}
mapfile -t cxx_files < <(project_files \( -name '*.cpp' -o -name '*.h' \))

started=$SECONDS
if clang-format --dry-run -Werror "${cxx_files[@]}"; then
  echo "clang-format: ${#cxx_files[@]} files formatted ($((SECONDS - started)) s)"
else
  echo "clang-format: the files above differ from .clang-format; clang-format -i fixes them" >&2
  failed+=(clang-format)
fi

# Every C++ source must be named in the list file of its folder or of a folder above it, by its
# path from there.
started=$SECONDS
unlisted=()
for file in "${cxx_files[@]}"; do
  [[ $file == *.cpp ]] || continue
  listed=false
  dir=$(dirname "$file")
  while :; do
    list=$dir/CMakeLists.txt
    [[ $dir == . ]] && list=CMakeLists.txt
    relative=${file#"$dir"/}
    pattern="(^|[^A-Za-z0-9_./-])${relative//./\\.}([^A-Za-z0-9_.-]|$)"
    if [[ -f $list ]] && grep -qE "$pattern" "$list"; then
      listed=true
      break
    fi
    [[ $dir == . ]] && break
    dir=$(dirname "$dir")
  done
  $listed || unlisted+=("$file")
done
if [[ ${#unlisted[@]} -eq 0 ]]; then
  echo "source lists: every .cpp is named in a CMakeLists.txt ($((SECONDS - started)) s)"
else
  printf '%s is named in no CMakeLists.txt on its way up\n' "${unlisted[@]}" >&2
  failed+=(source-lists)
fi

started=$SECONDS
mapfile -t scripts < <(project_files \( -name '*.sh' -o -perm -u+x \) |
  while IFS= read -r file; do
    if [[ $file == *.sh ]] || head -n 1 "$file" | grep -qE '^#!.*[/ ](ba)?sh$'; then
      echo "$file"
    fi
  done)
if shellcheck "${scripts[@]}"; then
  echo "shellcheck: ${#scripts[@]} scripts clean ($((SECONDS - started)) s)"
else
  failed+=(shellcheck)
fi

# Configured only: clang-tidy needs the compile commands, not the objects.
started=$SECONDS
mkdir -p "$work"
cmake --preset lint >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log" >&2
  exit 1
}
mapfile -t sources < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$work/compile_commands.json" |
  sed "s|^$VELORIM_ROOT/||" | grep -v '^/' | grep -v '^build' | sort -u)
rm -rf "$work/tidy"
mkdir -p "$work/tidy"
# One log per source; a finding is any line beyond clang-tidy's own count of what it suppressed.
tidy_one() {
  local log
  log=$1/tidy/$(echo "$2" | tr '/' '_').log
  clang-tidy -p "$1" --quiet --warnings-as-errors='*' "$2" >"$log" 2>&1 || true
  grep -vqE '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.$' "$log" || rm "$log"
}
export -f tidy_one
# shellcheck disable=SC2016 # the arguments expand in the shell that xargs starts
printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} bash -c 'tidy_one "$1" "$2"' _ "$work" {}
mapfile -t findings < <(find "$work/tidy" -name '*.log' | sort)
if [[ ${#findings[@]} -eq 0 ]]; then
  echo "clang-tidy: ${#sources[@]} sources clean ($((SECONDS - started)) s, $jobs jobs)"
else
  cat "${findings[@]}" >&2
  echo "clang-tidy: findings in ${#findings[@]} of ${#sources[@]} sources (logs in $work/tidy)" >&2
  failed+=(clang-tidy)
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "lint checks that failed: ${failed[*]}" >&2
  exit 1
fi
