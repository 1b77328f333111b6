#!/usr/bin/env bash
# Ctrl-C typed at the terminal hostsim plays in, as a person would type it: tmux gives hostsim a
# terminal of its own, the keys go to it, and the run must close cleanly, the goal of its first
# seconds saved, with status 130. On Linux the terminal turns the key into SIGINT; under Wine
# into the console's Ctrl-C event.
# usage: ctrl_c_in_a_terminal.sh HOSTSIM MODULE [EMULATOR...]
set -euo pipefail

hostsim=$1
module=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/velorim-ctrl-c.XXXXXX")
socket=velorim-ctrl-c-$$
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "ctrl_c_in_a_terminal: $*" >&2
  echo "--- terminal:" >&2
  tmux -L "$socket" capture-pane -p -J 2>/dev/null >&2 || true
  echo "--- console.log:" >&2
  cat "$work/data/console.log" >&2 2>/dev/null || true
  exit 1
}

# Waits up to $2 tenths of a second for file $1 to hold text $3 (any text when empty).
wait_for() {
  local tries=0
  until [[ -f $1 ]] && grep -qF -- "${3:-}" "$1"; do
    ((tries++ < $2)) || return 1
    sleep 0.1
  done
}

# Waits up to $1 tenths of a second for the terminal to show text $2.
wait_for_terminal() {
  local tries=0
  until tmux -L "$socket" capture-pane -p -J 2>/dev/null | grep -qF -- "$2"; do
    ((tries++ < $1)) || return 1
    sleep 0.1
  done
}

# The goal comes before the module's read-back, so only a clean close saves it. The line after
# the goal prints, so the key goes once the goal has been played.
printf 'load\ngame on\nkph 60\nplay 0.3\ngoal\nconsole velorim_shots\nplay 120\n' \
  >"$work/play.session"
printf -v run '%q ' "$@" "$hostsim" run --quiet --module "$module" --data "$work/data" \
  "$work/play.session"
printf -v record 'echo $? > %q' "$work/status"
tmux -L "$socket" new-session -d -x 250 -y 40 "bash -c $(printf %q "$run; $record; sleep 60")"

wait_for "$work/data/console.log" 600 "Velorim fully initialized!" ||
  fail "hostsim did not load the module"
wait_for_terminal 600 '] velorim_shots = ' || fail "hostsim did not play the goal"
tmux -L "$socket" send-keys C-c
wait_for "$work/status" 300 || fail "hostsim did not end after Ctrl-C"

status=$(cat "$work/status")
[[ $status == 130 ]] || fail "exit status $status, expected 130"
tmux -L "$socket" capture-pane -p -J | grep -qF "hostsim: interrupted by " ||
  fail "the terminal does not show that the run was interrupted"
[[ $(tail -n 1 "$work/data/console.log") == "Saved speeds, shotCounter, and tileCounts on unload." ]] ||
  fail "console.log does not end with the unload's save"
grep -qxF 'velorim_shots "1"' "$work/data/config.cfg" || fail "config.cfg lacks the goal"
echo "Ctrl-C closed the run cleanly: status 130, the goal saved"
