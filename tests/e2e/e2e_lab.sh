#!/usr/bin/env bash
# The real altavan-lab without arguments opens its window; 100 particles × 100 moves typed into
# its boxes and started with Enter draw the MSD chart, which is empty before; Qt's Russian texts
# are loaded.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_xvfb "$@"
E2E_WORK=$(mktemp -d)
trap 'kill $APP_PID 2>/dev/null || true; [ -n "${E2E_KEEP:-}" ] || rm -rf "$E2E_WORK"' EXIT
# Should no window come, the log says why the platform failed.
QT_DEBUG_PLUGINS=1 e2e_start "$1"
e2e_qt_russian_loaded

# Share of strongly coloured pixels (the series' lines) in the right half of the window, where
# the charts are; the window's own greys and the chart's axes are not coloured.
coloured() {
  e2e_shot "$1"
  convert "$E2E_WORK/$1.png" -crop "$((WIDTH / 2))x${HEIGHT}+$((X + WIDTH / 2))+$Y" +repage \
    -colorspace HSL -channel G -separate +channel -threshold 50% -format '%[fx:mean]' info:
}
before=$(coloured before)

# The focus starts in the temperature box; Tab leads on to the moves box (its text selected).
for _ in 1 2 3 4 5 6; do xdotool key Tab; done
xdotool type --delay 20 100
# Enter moves to the seed box, then to "Запустить", which Enter presses.
xdotool key Return Return Return
after=0
for _ in $(seq 1 100); do
  sleep 0.2
  after=$(coloured after)
  awk -v a="$after" 'BEGIN { exit !(a > 0.002) }' && break
done
awk -v b="$before" 'BEGIN { exit !(b < 0.0005) }' || fail "the MSD chart is not empty before the run ($before)"
awk -v a="$after" 'BEGIN { exit !(a > 0.002) }' || fail "the MSD chart stayed empty after the run ($after)"
kill -0 "$APP_PID" || fail "the program ended"
echo "e2e lab: ok (coloured share before $before, after $after)"
