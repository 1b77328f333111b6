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
velorim_require_packages "${VELORIM_LINUX_PACKAGES[@]}" clang clang-format clang-tidy-22 shellcheck \
  g++-mingw-w64-x86-64-posix googletest

jobs=$(velorim_jobs)
# clang-tidy 22 rather than the default 14: its matchers cost a third as much on the largest unit
# (9.4 CPU-s instead of 26), and it knows more checks. clang-format stays at the default: a newer
# one formats differently.
tidy=clang-tidy-22
export tidy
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
# tidy_one DIR LOG FILE [ARGUMENT...]: clang-tidy on FILE with the compile commands in DIR, its
# output in LOG; the log is kept only when it holds a finding: any line beyond clang-tidy's own
# count of what it suppressed and, for a source compiled more than one way, the line it starts
# each of those commands with ("[1/1] (2/3) Processing file ..."). clang 22 takes __COUNTER__ for
# a C2y extension, which -Wpedantic reports wherever Google Benchmark's macros expand; the
# compilers that build the project (GCC, clang 14, MSVC) all have it, and the warning speaks of
# portability, never of a fault.
tidy_one() {
  local commands=$1 log=$2 file=$3 counted progress
  shift 3
  "$tidy" -p "$commands" --quiet --warnings-as-errors='*' --extra-arg=-Wno-c2y-extensions "$@" \
    "$file" >"$log" 2>&1 || true
  counted='[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.'
  progress='\[[0-9]+/[0-9]+\] \([0-9]+/[0-9]+\) Processing file .*'
  grep -vqE "^($counted|$progress)\$" "$log" || rm "$log"
}
# tidy_unit UNITS FOLDER CHECKS [ARGUMENT...]: every check but the static analyzer's on the unit
# in UNITS/FOLDER (scripts/lib/joined_units.awk). Sources that cannot be read together (a name
# each defines for itself, say) make the compiler object to the joined unit, with an error or a
# warning that neither source gives alone (one's local name shadowing the other's); each is then
# read alone, so that what is reported is what each source gives on its own.
tidy_unit() {
  local units=$1 folder=$2 checks=$3 log alone first filter
  shift 3
  log=$units/logs/$folder.log
  if [[ ! -f $units/$folder/unit.cpp ]]; then
    tidy_one "$units/$folder" "$log" "$(cat "$units/$folder/sources.txt")" \
      --checks="$checks,-clang-analyzer-*" "$@"
    return
  fi
  # The unit's sources are headers to clang-tidy, whose findings it shows only where the header
  # filter lets it: the configuration's filter, and each source of the unit by its whole path.
  first=$(head -n 1 "$units/$folder/sources.txt")
  filter=$("$tidy" --dump-config "$first" 2>/dev/null |
    sed -n "s/^HeaderFilterRegex: *'\(.*\)'$/\1/p")
  filter="${filter:+($filter)|}^($(sed 's/[][\.*^$+?(){}|]/\\&/g' "$units/$folder/sources.txt" |
    paste -sd '|'))\$"
  tidy_one "$units/$folder" "$log" "$units/$folder/unit.cpp" --checks="$checks,-clang-analyzer-*" \
    --header-filter="$filter" "$@"
  [[ -f $log ]] && grep -q '\[clang-diagnostic-[^]]*\]$' "$log" || return 0
  echo "clang-tidy: $(wc -l <"$units/$folder/sources.txt") sources compiled alike are read" \
    "alone, since the compiler objects to them read as one unit:" \
    "$(grep -m1 '\[clang-diagnostic-[^]]*\]$' "$log")"
  rm "$log"
  local number=0 source
  while IFS= read -r source; do
    number=$((number + 1))
    alone=$units/$folder/alone/$(printf '%03d' "$number")
    tidy_one "$alone" "$log.$(basename "$alone")" "$source" --checks="$checks,-clang-analyzer-*" "$@"
  done <"$units/$folder/sources.txt"
}
# tidy_job JOB DIR [ARGUMENT...]: one job of tidy_pass, "A SOURCE" for the analyzer on SOURCE
# alone, with the compile commands in DIR, or "U FOLDER<TAB>CHECKS" for a unit.
# The analyzer takes the standard library's inline functions for calls it does not step into, as
# it already does for the containers' (its own default): it follows every path through the
# project's code and knows the library through its checkers (moved-from objects, a string's
# inner pointer, smart pointers), and a fault it finds inside the library it does not report.
# Stepping into the library was 46% of its time on the 96 sources it reads (335 of 731 CPU-s),
# for the same findings: none.
tidy_job() {
  local job=$1 commands=$2 unit
  shift 2
  if [[ $job == A\ * ]]; then
    tidy_one "$commands" "$commands/tidy/$(echo "${job#A }" | tr / _).log" "${job#A }" \
      --checks='-*,clang-analyzer-*,clang-diagnostic-*' --extra-arg=-Xclang \
      --extra-arg=-analyzer-config --extra-arg=-Xclang --extra-arg=c++-stdlib-inlining=false "$@"
  else
    unit=${job#U }
    tidy_unit "$commands/units" "${unit%%$'\t'*}" "${unit#*$'\t'}" "$@"
  fi
}
export -f tidy_one tidy_unit tidy_job
# checks_for SOURCE: the checks the .clang-tidy files on SOURCE's way up give it, as one glob
# list in source_checks, and in source_analyzed whether they hold the static analyzer's; both
# kept per folder, since a folder's sources share their configuration.
declare -A folder_checks=() folder_analyzed=()
checks_for() {
  local folder
  folder=$(dirname "$1")
  if [[ -z ${folder_checks[$folder]:-} ]]; then
    folder_checks[$folder]=$("$tidy" --dump-config "$1" 2>/dev/null |
      sed -n 's/^Checks: *"\(.*\)"$/\1/p' | sed 's/\\n//g; s/, */,/g')
    if [[ -z ${folder_checks[$folder]} ]]; then
      echo "$tidy --dump-config $1 gave no checks" >&2
      exit 1
    fi
    # Taken whole before it is searched: grep -q stops reading at the first match, and under
    # pipefail the list cut short would read as no analyzer at all.
    local listed
    listed=$("$tidy" --list-checks --checks="${folder_checks[$folder]}" 2>/dev/null)
    folder_analyzed[$folder]=no
    if grep -q '^ *clang-analyzer-' <<<"$listed"; then
      folder_analyzed[$folder]=yes
    fi
  fi
  source_checks=${folder_checks[$folder]}
  source_analyzed=${folder_analyzed[$folder]}
}
# tidy_pass NAME DIR SOURCES [ARGUMENT...]: clang-tidy on every source of the array named
# SOURCES, with the compile commands in DIR, in parallel; then the findings, or one line saying
# the pass is clean. The static analyzer follows paths only through the file clang-tidy is given,
# so each source whose checks include it is read alone for the analyzer's checks (and the
# compiler's own warnings); every other check reads joined units, the sources compiled alike
# read together, which shares the cost of the headers they all include.
tidy_pass() {
  local name=$1 commands=$2 started=$SECONDS findings source source_checks source_analyzed
  local -n pass_sources=$3
  shift 3
  local selected=("${pass_sources[@]}") analyzed=()
  if velorim_changed; then
    mapfile -t selected < <(velorim_changed_reach pass_sources)
  fi
  rm -rf "$commands/tidy" "$commands/units"
  mkdir -p "$commands/tidy" "$commands/units/logs"
  if [[ ${#selected[@]} -eq 0 ]]; then
    echo "$name: no source changed"
    return
  fi
  for source in "${selected[@]}"; do
    checks_for "$source"
    printf '%s\t%s\n' "$VELORIM_ROOT/$source" "$source_checks"
    if [[ $source_analyzed == yes ]]; then
      analyzed+=("$source")
    fi
  done >"$commands/units/selected.tsv"
  awk -v selected="$commands/units/selected.tsv" -v units="$VELORIM_ROOT/$commands/units" \
    -f scripts/lib/compile_commands.awk -f scripts/lib/joined_units.awk \
    "$commands/compile_commands.json"
  # The largest first, so that the slowest does not start last and run on alone: the analyzer's
  # sources by size, then the units by the size of what they join.
  # shellcheck disable=SC2016 # the arguments expand in the shell that xargs starts
  {
    printf '%s\n' "${analyzed[@]}" | xargs -r stat -c '%s A %n'
    while IFS=$'\t' read -r folder checks; do
      local bytes
      bytes=$(xargs -d '\n' cat <"$commands/units/$folder/sources.txt" | wc -c)
      printf '%s U %s\t%s\n' "$bytes" "$folder" "$checks"
    done <"$commands/units/units.txt"
  } | sort -k1,1nr | cut -d' ' -f2- |
    xargs -P "$jobs" -d '\n' -I{} bash -c 'tidy_job "$@"' _ {} "$commands" "$@"
  mapfile -t findings < <(find "$commands/tidy" "$commands/units/logs" -type f | sort)
  if [[ ${#findings[@]} -eq 0 ]]; then
    echo "$name: ${#selected[@]} sources clean: ${#analyzed[@]} read alone by the analyzer," \
      "all in $(wc -l <"$commands/units/units.txt") units by the other checks" \
      "($((SECONDS - started)) s, $jobs jobs)"
  else
    cat "${findings[@]}" >&2
    echo "$name: findings in ${#findings[@]} logs of ${#selected[@]} sources" \
      "(logs in $commands/tidy and $commands/units/logs)" >&2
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
  awk -v names="$names" -f scripts/lib/compile_commands.awk -f scripts/lib/distinct_commands.awk \
    "$1/compile_commands.json"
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

# self_check DIR: the joined reading must report what reading each source alone reports. Four
# sources, in DIR, outside every folder the header filter names: two of one target with three
# findings planted in the second, which is then a header of their unit (two for the analyzer,
# which must read it alone), and two of another that cannot be joined (each defines the same
# helper), with a finding planted in the second. The pass must report all four, and read the
# second pair alone and the first pair not.
self_check() {
  local dir=$1 name log=$1.log
  rm -rf "$dir"
  mkdir -p "$dir"
  printf 'int keptFirst() { return 1; }\n' >"$dir/kept_first.cpp"
  {
    printf 'int *plantedInAUnit() { return 0; }\n'
    printf 'int plantedForTheAnalyzer() {\n  int *none = nullptr;\n  return *none;\n}\n'
    # The analyzer does not step into the library, yet knows a moved-from string by its checker.
    printf '#include <string>\n#include <utility>\nint plantedAfterAMove() {\n'
    printf '  std::string kept = "x";\n  std::string taken = std::move(kept);\n'
    printf '  return static_cast<int>(kept.size() + taken.size());\n}\n'
  } >"$dir/kept_second.cpp"
  printf 'namespace {\nint helper() { return 1; }\n} // namespace\nint %s() { return helper(); }\n' \
    clashFirst >"$dir/clash_first.cpp"
  {
    printf 'namespace {\nint helper() { return 2; }\n} // namespace\nint clashSecond() { return helper(); }\n'
    printf 'int *plantedInAPair() { return 0; }\n'
  } >"$dir/clash_second.cpp"
  {
    echo "["
    for name in kept_first kept_second clash_first clash_second; do
      printf '{\n  "directory": "%s",\n  "command": "clang++ -std=c++20 -o CMakeFiles/%s.dir/%s.o -c %s",\n  "file": "%s"\n}%s\n' \
        "$VELORIM_ROOT/$dir" "${name%%_*}" "$name" "$VELORIM_ROOT/$dir/$name.cpp" \
        "$VELORIM_ROOT/$dir/$name.cpp" "$([[ $name == clash_second ]] || echo ,)"
    done
    echo "]"
  } >"$dir/compile_commands.json"
  # shellcheck disable=SC2034 # read through tidy_pass's nameref
  local planted=("$dir/kept_first.cpp" "$dir/kept_second.cpp" "$dir/clash_first.cpp"
    "$dir/clash_second.cpp")
  (
    unset VELORIM_CHANGED
    tidy_pass "lint self-check" "$dir" planted
  ) >"$log" 2>&1 || true
  if grep -q "kept_second\.cpp:1:[0-9]*: error: use nullptr \[modernize-use-nullptr" "$log" &&
    grep -q "kept_second\.cpp:4:[0-9]*: error: .*\[clang-analyzer-core\.NullDereference" "$log" &&
    grep -q "kept_second\.cpp:11:[0-9]*: error: .*\[clang-analyzer-cplusplus\.Move" "$log" &&
    grep -q "clash_second\.cpp:5:[0-9]*: error: use nullptr \[modernize-use-nullptr" "$log" &&
    [[ $(grep -c 'are read alone' "$log") -eq 1 ]] &&
    grep -q "are read alone.*clash_second\.cpp.*redefinition of 'helper'" "$log"; then
    echo "lint self-check: the pass reports a finding in a unit's header, the analyzer's two in" \
      "the same source read alone, and one in a pair read alone"
  else
    cat "$log" >&2
    echo "lint self-check: the joined reading lost a planted finding or misread the pair" >&2
    failed+=("lint self-check")
  fi
}

configure lint "$work"
self_check "$work/self-check"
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
