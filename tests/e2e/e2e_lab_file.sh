#!/usr/bin/env bash
# altavan-lab FILE, as a file manager's "Open with" starts it: a tracks file and a recording, named
# with spaces and Cyrillic letters, open the window, which names them in its title; on no display
# the same command prints the analysis that --tracks or --recording prints and exits 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_xvfb "$@"
E2E_WORK=$(mktemp -d)
APP_PID=""
trap '[ -z "$APP_PID" ] || kill $APP_PID 2>/dev/null || true; [ -n "${E2E_KEEP:-}" ] || rm -rf "$E2E_WORK"' EXIT
program=$1
# A command line that hangs fails here, naming itself, rather than running into the test's limit.
headless() { timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@"; }

# Tracks as the lab writes them: the trajectories of a Brownian experiment, in µm with times.
tracks="$E2E_WORK/треки шариков.csv"
headless --model brownian --no-walls --particles 20 --moves 200 --seed 5 \
  --trajectories "$tracks" >/dev/null || fail "the trajectories were not written"

# No display: the command line, as --tracks would run it.
status=0
headless "$tracks" >"$E2E_WORK/alone.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "altavan-lab FILE without a display ended with $status: $(cat "$E2E_WORK/alone.txt")"
headless --tracks "$tracks" >"$E2E_WORK/given.txt" 2>&1 ||
  fail "altavan-lab --tracks FILE failed: $(cat "$E2E_WORK/given.txt")"
grep -q 'D̂ = ' "$E2E_WORK/alone.txt" || fail "no estimate of D in: $(cat "$E2E_WORK/alone.txt")"
cmp -s "$E2E_WORK/alone.txt" "$E2E_WORK/given.txt" ||
  fail "FILE alone and --tracks FILE differ: $(diff "$E2E_WORK/alone.txt" "$E2E_WORK/given.txt")"

# A display: the window, titled with the file's name once it is shown, and no error box with it.
opens_titled() {
  e2e_start "$program" "$1"
  e2e_qt_russian_loaded
  local expected="Лаборатория: опыт со многими частицами — $(basename "$1")" title=""
  for _ in $(seq 1 300); do
    title=$(xdotool getwindowname "$WID" 2>/dev/null || true)
    [ "$title" = "$expected" ] && break
    sleep 0.1
  done
  [ "$title" = "$expected" ] || { cat "$E2E_WORK/app.log" >&2; fail "the window's title is '$title', expected '$expected'"; }
  local windows
  windows=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | wc -l)
  [ "$windows" -eq 1 ] || fail "$windows windows of the program are visible"
  kill -0 "$APP_PID" || fail "the program ended"
  kill "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
}
opens_titled "$tracks"

# A synthetic microscope recording, named without its extension: recognised by its content.
recording="$E2E_WORK/запись шариков"
headless --render "$recording.tif" --beads 12 --frames 30 --size 128x128 --seed 4 >/dev/null ||
  fail "the recording was not written"
mv "$recording.tif" "$recording"
headless "$recording" >"$E2E_WORK/alone.txt" 2>&1 || fail "altavan-lab RECORDING failed: $(cat "$E2E_WORK/alone.txt")"
headless --recording "$recording" >"$E2E_WORK/given.txt" 2>&1 ||
  fail "altavan-lab --recording FILE failed: $(cat "$E2E_WORK/given.txt")"
cmp -s "$E2E_WORK/alone.txt" "$E2E_WORK/given.txt" ||
  fail "RECORDING alone and --recording differ: $(diff "$E2E_WORK/alone.txt" "$E2E_WORK/given.txt")"
opens_titled "$recording"
echo "e2e lab file: ok (tracks and a recording, locale ${LC_ALL:-unset})"
