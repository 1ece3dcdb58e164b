#!/usr/bin/env bash
# The real program under Xvfb: every document entry hands its file under the current folder to
# the desktop's opener (a stand-in xdg-open first on PATH records what it gets), the About window
# comes up at 444 x 600 and its "ОК" gives fresh fields, the Instructions window closes on Enter.
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
e2e_in_xvfb "$@"
E2E_WORK=$(mktemp -d)
trap 'kill $APP_PID 2>/dev/null || true; [ -n "${E2E_KEEP:-}" ] || rm -rf "$E2E_WORK"' EXIT

mkdir -p "$E2E_WORK/bin" "$E2E_WORK/cwd"
cat >"$E2E_WORK/bin/xdg-open" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" >>"$OPENED_LOG"
SCRIPT
chmod +x "$E2E_WORK/bin/xdg-open"
export OPENED_LOG="$E2E_WORK/opened.txt"
export PATH="$E2E_WORK/bin:$PATH"
cd "$E2E_WORK/cwd"
e2e_start "$1"

# The menu bar: "Меню" and "Справка" side by side above the client area.
# (The pointer leaves first: a synced move to where it already is waits in vain.)
menu_item() {   # $1: x of the menu title, $2: how many entries down
  xdotool mousemove 0 0
  xdotool mousemove --sync $((X + $1)) $((Y + MENU_H / 2)) click 1
  sleep 0.3
  for _ in $(seq 1 "$2"); do xdotool key Down; done
  xdotool key Return
  sleep 0.3
}
MENU=20
HELP=80

wait_window() {   # $1: title; sets HELP_WID
  HELP_WID=""
  for _ in $(seq 1 50); do
    HELP_WID=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$HELP_WID" ] && return 0
    sleep 0.1
  done
  fail "no window \"$1\""
}

gone() {   # $1: window id
  for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  fail "window $1 still shown"
}

# The document entries: five in "Меню", "Управление" second in "Справка".
for n in 1 2 3 4 5; do menu_item $MENU $n; done
menu_item $HELP 2
sleep 0.5
expected=""
for f in Spravka_viscosity_water_air.doc Spravka_viscosity_water_air.xls Altavan.doc Kvartonsky.doc Mertal.doc uprav.doc; do
  expected+="file://$E2E_WORK/cwd/FILES/$f"$'\n'
done
[ "$(cat "$OPENED_LOG")"$'\n' = "$expected" ] || fail "opened: $(cat "$OPENED_LOG")"
kill -0 "$APP_PID" || fail "program ended"
[ "$(xdotool search --onlyvisible --name . 2>/dev/null | wc -l)" = 1 ] || fail "a window other than the main one is shown"

# A run draws the particle; "Стоп" ends it and leaves the particle where it stood.
e2e_click 112 191
sleep 0.2
xdotool mousemove 0 0
e2e_click 112 191
sleep 0.5
e2e_shot stopped
e2e_particle_drawn stopped || fail "no particle to wipe"

# "О программе": 444 x 600 at (147, 145); its "ОК" at (176, 520) wipes the fields.
menu_item $HELP 3
wait_window "О программе"
eval "$(xdotool getwindowgeometry --shell "$HELP_WID" | sed 's/^/ABOUT_/')"
[ "$ABOUT_WIDTH x $ABOUT_HEIGHT" = "444 x 600" ] || fail "About window $ABOUT_WIDTH x $ABOUT_HEIGHT"
[ "$ABOUT_X,$ABOUT_Y" = "147,145" ] || fail "About window at $ABOUT_X,$ABOUT_Y"
xdotool mousemove --sync $((147 + 203)) $((145 + 535)) click 1
gone "$HELP_WID"
sleep 0.3
e2e_shot about_ok
e2e_particle_drawn about_ok && fail "particle not wiped"
[ "$(e2e_pixel about_ok $((564 + 150)) $((216 + 150)))" = "#808080" ] || fail "grid not drawn"
[ "$(xdotool getwindowfocus -f)" = "$WID" ] || fail "main window not active after About"

# "Инструкция": "ОК" has the focus, so Enter closes the window.
menu_item $HELP 1
wait_window "С чего начать"
eval "$(xdotool getwindowgeometry --shell "$HELP_WID" | sed 's/^/INSTR_/')"
[ "$INSTR_WIDTH x $INSTR_HEIGHT" = "475 x 566" ] || fail "Instructions window $INSTR_WIDTH x $INSTR_HEIGHT"
xdotool key Return
gone "$HELP_WID"
[ "$(xdotool getwindowfocus -f)" = "$WID" ] || fail "main window not active after Instructions"
echo "e2e help windows and documents: ok"
