# Helpers for the end-to-end tests: start the program under Xvfb, find its window, read pixels.

# Re-runs the calling script inside a fresh Xvfb display unless it already runs in one. Xvfb
# picks a free display itself (-displayfd), so parallel runs never race for a display number.
# With E2E_WM=openbox the display gets that window manager, which frames, places, iconifies
# and activates the windows as on a desktop; the script starts once the manager is up.
e2e_in_xvfb() {
  if [ -n "${E2E_IN_XVFB:-}" ]; then return 0; fi
  local status
  E2E_XVFB_DIR=$(mktemp -d)
  E2E_XVFB_PIDS=""
  # Whatever happens, the display and its manager go with the script (they hold its output open).
  trap 'kill $E2E_XVFB_PIDS 2>/dev/null || true; wait $E2E_XVFB_PIDS 2>/dev/null || true; rm -rf "$E2E_XVFB_DIR"' EXIT
  # A display number of its own, drawn at random: a server of a test just ended on the same
  # number may still be going away and take the new one's socket with it.
  local display="" number
  for _ in $(seq 1 30); do
    number=$((100 + RANDOM % 800))
    [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp 2>"$E2E_XVFB_DIR/xvfb.log" &
    E2E_XVFB_PIDS="$! $E2E_XVFB_PIDS"
    for _ in $(seq 1 200); do
      if DISPLAY=":$number" xprop -root >/dev/null 2>&1; then display=":$number"; break; fi
      kill -0 "$!" 2>/dev/null || break
      sleep 0.05
    done
    [ -n "$display" ] && break
  done
  [ -n "$display" ] || { cat "$E2E_XVFB_DIR/xvfb.log" >&2; echo "FAIL: Xvfb did not start" >&2; exit 1; }
  if [ -n "${E2E_WM:-}" ]; then
    DISPLAY=$display "$E2E_WM" --sm-disable >"$E2E_XVFB_DIR/wm.log" 2>&1 &
    E2E_XVFB_PIDS="$! $E2E_XVFB_PIDS"
    # A manager that is up names its check window on the root window.
    local up=""
    for _ in $(seq 1 300); do
      if DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then up=1; break; fi
      sleep 0.05
    done
    [ -n "$up" ] || { cat "$E2E_XVFB_DIR/wm.log" >&2; echo "FAIL: $E2E_WM did not start" >&2; exit 1; }
  fi
  status=0
  E2E_IN_XVFB=1 DISPLAY=$display bash "$0" "$@" || status=$?
  exit "$status"
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts the program in the background; sets APP_PID and WID (its visible top-level window).
e2e_start() {
  export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
  "$@" >"$E2E_WORK/app.log" 2>&1 &
  APP_PID=$!
  WID=""
  # Up to 30 s: the sanitizer build starts slowly on a loaded machine.
  for _ in $(seq 1 300); do
    WID=$(xdotool search --onlyvisible --class altavan 2>/dev/null | head -n 1 || true)
    [ -n "$WID" ] && break
    sleep 0.1
  done
  [ -n "$WID" ] || { cat "$E2E_WORK/app.log" >&2; fail "no window appeared"; }
  # --sync waits without end when the window never takes the focus.
  timeout 10 xdotool windowfocus --sync "$WID" 2>/dev/null || true
  eval "$(xdotool getwindowgeometry --shell "$WID")"   # X, Y, WIDTH, HEIGHT
  MENU_H=$((HEIGHT - 574))
}

# Fails unless the program has loaded Qt's Russian texts (the file dialog, the boxes' menus).
e2e_qt_russian_loaded() {
  grep -q '/qtbase_ru\.qm$' "/proc/$APP_PID/maps" || fail "Qt's Russian texts not loaded"
}

# Leaves through "Выход" at (48, 296), answering the question box's Yes with Enter; fails
# unless the program then ends without an error.
e2e_exit_with_yes() {
  e2e_click 112 311
  sleep 0.8
  xdotool key Return
  for _ in $(seq 1 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$APP_PID" 2>/dev/null && fail "program still running after Yes"
  wait "$APP_PID" || fail "program exited with an error"
}

# Screenshot of the whole screen into $E2E_WORK/$1.png.
e2e_shot() { import -window root "$E2E_WORK/$1.png"; }

# Colour "#RRGGBB" of pixel (x, y), in the window's client coordinates, in screenshot $1.
e2e_pixel() {
  convert "$E2E_WORK/$1.png" -crop "1x1+$((X + $2))+$((Y + MENU_H + $3))" -depth 8 txt:- \
    | tail -n 1 | grep -o '#[0-9A-F]\{6\}' | head -n 1
}

# Clicks at (x, y) in the window's client coordinates.
# (No --sync: it waits forever when the pointer already stands there.)
e2e_click() { xdotool mousemove $((X + $1)) $((Y + MENU_H + $2)) sleep 0.1 click 1; }

# Width of the ink (pixels darker than mid-grey) in a w x h box at (x, y) of screenshot $1.
e2e_ink_width() {
  convert "$E2E_WORK/$1.png" -crop "$4x$5+$((X + $2))+$((Y + MENU_H + $3))" +repage \
    -colorspace gray -threshold 50% -negate -trim -format '%w' info: 2>/dev/null
}

# Whether any pixel of the particle field (client 240, 216, 300 x 300) is lit in screenshot $1.
e2e_particle_drawn() {
  [ "$(convert "$E2E_WORK/$1.png" -crop "300x300+$((X + 240))+$((Y + MENU_H + 216))" +repage \
        -colorspace gray -format '%[fx:maxima>0.5]' info:)" = 1 ]
}
