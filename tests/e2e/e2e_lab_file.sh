#!/usr/bin/env bash
# altavan-lab FILE, as a file manager's "Open with" starts it: a tracks file, named with spaces
# and Cyrillic letters, opens the window, which analyses it and names it in its title; on no
# display the same command prints the analysis that --tracks prints and exits 0.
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

# A display: the window, titled with the file's name once its figures are shown.
e2e_start "$program" "$tracks"
e2e_qt_russian_loaded
expected="Лаборатория: опыт со многими частицами — треки шариков.csv"
title=""
for _ in $(seq 1 300); do
  title=$(xdotool getwindowname "$WID" 2>/dev/null || true)
  [ "$title" = "$expected" ] && break
  sleep 0.1
done
[ "$title" = "$expected" ] || { cat "$E2E_WORK/app.log" >&2; fail "the window's title is '$title', expected '$expected'"; }
# Only the window: no error box came with it.
windows=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | wc -l)
[ "$windows" -eq 1 ] || fail "$windows windows of the program are visible"
kill -0 "$APP_PID" || fail "the program ended"
echo "e2e lab file: ok (title '$title', locale ${LC_ALL:-unset})"
