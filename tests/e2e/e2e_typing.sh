#!/usr/bin/env bash
# Typing into the real program: the key filter drops what a box does not take, which shows in
# the program's own reactions (the warning box for an empty box, a run starting from the Enter chain).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_xvfb "$@"
E2E_WORK=$(mktemp -d)
trap 'kill $APP_PID 2>/dev/null || true; rm -rf "$E2E_WORK"' EXIT
e2e_start "$1"

warning_shown() { xdotool search --onlyvisible --name '^Warning$' >/dev/null 2>&1; }
wait_warning() {
  for _ in $(seq 1 30); do warning_shown && return 0; sleep 0.1; done
  return 1
}
particle_drawn() { e2e_shot now; e2e_particle_drawn now; }

# The focus starts in Edit1 with its text selected: Backspace empties it, and a point, a letter,
# a plus and a minus are all dropped, so "Построить" finds the box empty.
sleep 0.3
xdotool key --delay 50 BackSpace
xdotool type --delay 80 '.a+-'
e2e_click 112 191
wait_warning || fail "no warning for the emptied temperature box"
xdotool key Return
sleep 0.3
warning_shown && fail "the warning did not close"
particle_drawn && fail "a run started from an empty box"

# Digits pass; Enter leads through the boxes to "Построить", and one more Enter starts a run.
xdotool mousemove 0 0
e2e_click 205 59
xdotool key --delay 50 End
xdotool type --delay 80 '300'
for _ in 1 2 3 4 5; do xdotool key --delay 80 Return; done
sleep 0.1
xdotool key Return
sleep 0.5
warning_shown && fail "a warning instead of a run"
particle_drawn || fail "the Enter chain did not start a run"
echo "e2e typing: ok"
