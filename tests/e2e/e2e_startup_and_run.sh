#!/usr/bin/env bash
# The real program under Xvfb: its window and fields at start-up, Qt's Russian texts loaded, a
# run started by a click (particle at the centre, counter 1), and leaving through "Выход"
# answered with Enter (Yes).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_xvfb "$@"
E2E_WORK=$(mktemp -d)
trap 'kill $APP_PID 2>/dev/null || true; [ -n "${E2E_KEEP:-}" ] || rm -rf "$E2E_WORK"' EXIT
e2e_start "$1"

[ "$X,$Y" = "237,116" ] || fail "window at $X,$Y"
[ "$WIDTH" = 938 ] || fail "client width $WIDTH"
[ "$MENU_H" -gt 10 ] && [ "$MENU_H" -lt 60 ] || fail "menu bar height $MENU_H"
e2e_qt_russian_loaded

# The particle field's top-left pixel is at (240, 216), the trajectory field's at (564, 216).
sleep 0.5
e2e_shot start
for p in "0 0" "150 150" "299 299" "77 200"; do
  set -- $p
  [ "$(e2e_pixel start $((240 + $1)) $((216 + $2)))" = "#000000" ] || fail "particle field not black at $p"
done
for p in "15 0" "0 15" "150 150" "285 7" "7 285"; do
  set -- $p
  [ "$(e2e_pixel start $((564 + $1)) $((216 + $2)))" = "#808080" ] || fail "no grid line at $p"
done
for p in "7 7" "152 151" "290 290"; do
  set -- $p
  [ "$(e2e_pixel start $((564 + $1)) $((216 + $2)))" = "#FFFFFF" ] || fail "trajectory field not white at $p"
done
zero_width=$(e2e_ink_width start 872 120 30 24)

# "Построить" at (48, 176), 129 x 30. The particle stays at the centre for the 500 ms start
# pause, then makes its first move.
e2e_click 112 191
sleep 0.1
e2e_shot running
[ "$(e2e_pixel running $((240 + 150)) $((216 + 150)))" = "#FFFFFF" ] || fail "no particle at the centre"
[ "$(e2e_pixel running $((240 + 150)) $((216 + 120)))" = "#000000" ] || fail "particle larger than expected"
one_width=$(e2e_ink_width running 872 120 30 24)
[ -n "$one_width" ] && [ "$one_width" -lt "$zero_width" ] || fail "counter glyph did not change from 0 to 1 ($zero_width -> $one_width)"
[ "$(e2e_pixel running $((564 + 150)) $((216 + 150)))" = "#000000" ] || fail "no trajectory dot at the start"

# "Выход" at (48, 296): the question box takes Enter as Yes and the program ends.
e2e_exit_with_yes
echo "e2e startup and run: ok"
