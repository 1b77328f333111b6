# The quick local mode (./scripts/test --changed): the files changed against the branch this one
# grew from, and what of the project they touch. CI never sets VELORIM_CHANGED.
# shellcheck shell=bash

# velorim_changed: true in the quick local mode.
velorim_changed() { [[ -n ${VELORIM_CHANGED:-} ]]; }

# velorim_changed_files: every file changed since the branch left VELORIM_BASE (main by default),
# committed or not, and every new file git does not ignore; one path from the root a line, the
# deleted ones left out, since nothing can check them.
velorim_changed_files() {
  local base fork
  base=${VELORIM_BASE:-main}
  fork=$(git -C "$VELORIM_ROOT" merge-base "$base" HEAD) || {
    echo "--changed: no common ancestor of $base and HEAD (VELORIM_BASE names another)" >&2
    return 1
  }
  {
    git -C "$VELORIM_ROOT" diff --name-only "$fork"
    git -C "$VELORIM_ROOT" ls-files --others --exclude-standard
  } | sort -u | while IFS= read -r file; do
    [[ -f $VELORIM_ROOT/$file ]] && echo "$file"
  done
}

# velorim_changed_keep LIST: the entries of the array named LIST that changed.
velorim_changed_keep() {
  local -n keep_from=$1
  local changed
  changed=$(velorim_changed_files)
  local file
  for file in "${keep_from[@]}"; do
    if grep -qxF -- "$file" <<<"$changed"; then
      echo "$file"
    fi
  done
}

# velorim_changed_reach LIST: the same, and every source of LIST that includes a changed header,
# since clang-tidy sees a header through its sources.
velorim_changed_reach() {
  local -n reach_from=$1
  local changed headers=() file header
  changed=$(velorim_changed_files)
  while IFS= read -r file; do
    [[ $file == *.h ]] && headers+=("$(basename "$file")")
  done <<<"$changed"
  for file in "${reach_from[@]}"; do
    if grep -qxF -- "$file" <<<"$changed"; then
      echo "$file"
      continue
    fi
    for header in "${headers[@]}"; do
      if grep -qE "#include [<\"]([^>\"]*/)?${header//./\\.}[>\"]" "$VELORIM_ROOT/$file"; then
        echo "$file"
        break
      fi
    done
  done
}

# velorim_changed_suites: the folders whose ctest suites cover what changed, one a line; "." for
# every suite, nothing when no change reaches a test. A change under tests/FOLDER or examples/
# reaches the suites of its own folder; README.md the CLI's, which reads it; scripts, docs and
# the lint settings none; anything else (the product, the build, the shared test support) every
# suite.
velorim_changed_suites() {
  local file
  velorim_changed_files | while IFS= read -r file; do
    case $file in
    tests/support/* | tests/CMakeLists.txt) echo . ;;
    tests/*/*) echo "tests/$(echo "$file" | cut -d/ -f2)" ;;
    examples/*) echo examples ;;
    README.md) echo tests/cli ;;
    scripts/* | docs/* | *.md | .clang-format | .clang-tidy | */.clang-tidy | .gitignore) ;;
    *) echo . ;;
    esac
  done | sort -u
}
