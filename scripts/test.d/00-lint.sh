# shellcheck shell=bash
# The cheap checks, before anything is built: clang-format on every C++ file, clang-tidy on the
# project's sources with the compile commands of a configure-only build (preset lint, clang, every
# optional part on), clang-tidy again on the sources only the Windows build compiles, with its
# compile commands (preset lint-windows, configured only), shellcheck on every script, and every
# C++ source named in a list file, so a forgotten one fails here instead of silently never being
# compiled.
# VELORIM_JOBS caps the parallel clang-tidy runs (default: all cores).
set -euo pipefail
# shellcheck source=../lib/common.sh
source "$(dirname "$0")/../lib/common.sh"
# shellcheck source=../lib/changed.sh
source "$(dirname "$0")/../lib/changed.sh"
cd "$VELORIM_ROOT"
# The Windows pass configures the cross build: its compiler, and the GoogleTest sources it builds.
velorim_require_packages "${VELORIM_LINUX_PACKAGES[@]}" clang clang-format clang-tidy shellcheck \
  g++-mingw-w64-x86-64-posix googletest

jobs=$(velorim_jobs)
work=build/lint
failed=()

# The project's own files: build trees and the fuzzers' corpora are not ours to lint.
project_files() {
  find . \( -path ./.git -o -path './build*' -o -path ./out -o -path ./hostsim-data \
    -o -path ./fuzz/corpus \) -prune -o -type f "$@" -print | sed 's|^\./||' | sort
}
mapfile -t cxx_files < <(project_files \( -name '*.cpp' -o -name '*.h' \))
# The quick local mode checks only what changed; the source lists below are cheap and whole.
all_cxx_files=("${cxx_files[@]}")
if velorim_changed; then
  mapfile -t cxx_files < <(velorim_changed_keep all_cxx_files)
fi

started=$SECONDS
if [[ ${#cxx_files[@]} -eq 0 ]]; then
  echo "clang-format: no C++ file changed"
elif clang-format --dry-run -Werror "${cxx_files[@]}"; then
  echo "clang-format: ${#cxx_files[@]} files formatted ($((SECONDS - started)) s)"
else
  echo "clang-format: the files above differ from .clang-format; clang-format -i fixes them" >&2
  failed+=(clang-format)
fi

# Every C++ source must be named in the list file of its folder or of a folder above it, by its
# path from there.
started=$SECONDS
unlisted=()
for file in "${all_cxx_files[@]}"; do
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
if velorim_changed; then
  # shellcheck disable=SC2034 # read through the function's nameref
  all_scripts=("${scripts[@]}")
  mapfile -t scripts < <(velorim_changed_keep all_scripts)
fi
if [[ ${#scripts[@]} -eq 0 ]]; then
  echo "shellcheck: no script changed"
elif shellcheck "${scripts[@]}"; then
  echo "shellcheck: ${#scripts[@]} scripts clean ($((SECONDS - started)) s)"
else
  failed+=(shellcheck)
fi

# The project's sources that the configured build in DIR compiles, by their paths from the root.
compiled_sources() {
  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$1/compile_commands.json" |
    sed "s|^$VELORIM_ROOT/||" | grep -v '^/' | grep -v '^build' | sort -u
}
# tidy_one DIR SOURCE [ARGUMENT...]: clang-tidy on SOURCE with the compile commands in DIR, one
# log per source in DIR/tidy; a finding is any line beyond clang-tidy's own count of what it
# suppressed.
tidy_one() {
  local commands=$1 source=$2 log
  shift 2
  log=$commands/tidy/$(echo "$source" | tr '/' '_').log
  clang-tidy -p "$commands" --quiet --warnings-as-errors='*' "$@" "$source" >"$log" 2>&1 || true
  grep -vqE '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.$' "$log" ||
    rm "$log"
}
export -f tidy_one
# tidy_pass NAME DIR SOURCES [ARGUMENT...]: tidy_one on every source of the array named SOURCES,
# in parallel, then the findings, or one line saying the pass is clean.
tidy_pass() {
  local name=$1 commands=$2 started=$SECONDS findings
  local -n pass_sources=$3
  shift 3
  local selected=("${pass_sources[@]}")
  if velorim_changed; then
    mapfile -t selected < <(velorim_changed_reach pass_sources)
  fi
  rm -rf "$commands/tidy"
  mkdir -p "$commands/tidy"
  if [[ ${#selected[@]} -eq 0 ]]; then
    echo "$name: no source changed"
    return
  fi
  # The largest first, so that the slowest source does not start last and run on alone.
  # shellcheck disable=SC2016 # the arguments expand in the shell that xargs starts
  printf '%s\n' "${selected[@]}" | xargs stat -c '%s %n' | sort -k1,1nr -k2 | cut -d' ' -f2- |
    xargs -P "$jobs" -I{} bash -c 'tidy_one "$@"' _ "$commands" {} "$@"
  mapfile -t findings < <(find "$commands/tidy" -name '*.log' | sort)
  if [[ ${#findings[@]} -eq 0 ]]; then
    echo "$name: ${#selected[@]} sources clean ($((SECONDS - started)) s, $jobs jobs)"
  else
    cat "${findings[@]}" >&2
    echo "$name: findings in ${#findings[@]} of ${#selected[@]} sources" \
      "(logs in $commands/tidy)" >&2
    failed+=("$name")
  fi
}
# distinct_commands DIR: DIR/compile_commands.json with one entry per source and distinct way of
# compiling it (scripts/lib/distinct_commands.awk), on standard output.
distinct_commands() {
  local names=$1/names.txt
  {
    printf '%s\n' "${all_cxx_files[@]}" | grep '\.h$' | xargs grep -ohE '[A-Za-z_][A-Za-z0-9_]*' |
      sort -u | sed 's/^/H /'
    printf '%s\n' "${all_cxx_files[@]}" | grep '\.cpp$' | xargs grep -ohE '[A-Za-z_][A-Za-z0-9_]*' |
      sort -u | sed 's/^/C /'
  } >"$names"
  awk -v names="$names" -f scripts/lib/distinct_commands.awk "$1/compile_commands.json"
}
# configure PRESET DIR: configured only, since clang-tidy needs the compile commands, not the
# objects; the log is shown only when the configure fails.
configure() {
  mkdir -p "$2"
  cmake --preset "$1" >"$2/configure.log" 2>&1 || {
    cat "$2/configure.log" >&2
    exit 1
  }
}

configure lint "$work"
mapfile -t sources < <(compiled_sources "$work")
mkdir -p "$work/distinct"
distinct_commands "$work" >"$work/distinct/compile_commands.json"
tidy_pass clang-tidy "$work/distinct" sources

# The sources only the Windows build compiles (the *_win32.cpp files, the Windows suite, the
# stand-ins for the parts that build leaves out), which the pass above never sees: clang-tidy
# with the compile commands of the Windows cross build, read as clang reads a MinGW-w64 build.
windows_work=build/lint-windows
configure lint-windows "$windows_work"
mapfile -t windows_sources < <(comm -23 <(compiled_sources "$windows_work") \
  <(printf '%s\n' "${sources[@]}") | grep '\.cpp$')
if [[ ${#windows_sources[@]} -eq 0 ]]; then
  echo "clang-tidy (Windows): the Windows build compiles no source of its own;" \
    "its compile commands are in $windows_work" >&2
  failed+=("clang-tidy (Windows)")
else
  # clang finds neither the cross compiler's C++ headers nor its sysroot by itself, so they come
  # from the cross compiler's own search list, less its compiler-internal folders (clang's
  # own builtin headers stand for those). CMake gives the cross compiler one flag clang does not
  # know, for a DLL's inline functions: clang-tidy reads a copy of the commands without it.
  mingw_cxx=$(awk '/^ *"command": / { compiler = $2 }
    /^ *"file": ".*\.cpp",?$/ { gsub(/"/, "", compiler); print compiler; exit }' \
    "$windows_work/compile_commands.json")
  windows_args=(--extra-arg=--target="$("$mingw_cxx" -dumpmachine)" --extra-arg=-nostdlibinc)
  while IFS= read -r folder; do
    windows_args+=("--extra-arg=-isystem$folder")
  done < <("$mingw_cxx" -x c++ -E -v - </dev/null 2>&1 |
    sed -n '/^#include <\.\.\.> search starts here:$/,/^End of search list\.$/s/^ //p' |
    xargs -r realpath -m | grep -vE '/lib/gcc/[^/]+/[^/]+/include(-fixed)?$')
  windows_commands=$windows_work/clang
  mkdir -p "$windows_commands"
  distinct_commands "$windows_work" | sed 's/ -fno-keep-inline-dllexport//g' \
    >"$windows_commands/compile_commands.json"
  tidy_pass "clang-tidy (Windows)" "$windows_commands" windows_sources "${windows_args[@]}"
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "lint checks that failed: ${failed[*]}" >&2
  exit 1
fi
