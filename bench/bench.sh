#!/usr/bin/env bash
# Prints the program's performance figures; it judges none of them.
#   start-up:  median time from start to the main window visible (mapped and painted),
#              altavan and minimal_window
#   memory:    median peak resident memory of both, once started
#   idle cost: CPU time of altavan over 10 s of a run with the default parameters
#   steps:     the figures of bench_steps
# Usage: bench/bench.sh [build-dir] [runs]   (default: build/ and 21 runs; needs xvfb, xdotool,
# imagemagick). Build first: cmake --build build --target altavan minimal_window window_probe bench_steps
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-21}
if [ -z "${BENCH_IN_XVFB:-}" ]; then
  exec env BENCH_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" "$runs"
fi
for tool in "$build/src/altavan" "$build/bench/minimal_window" "$build/bench/window_probe"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first" >&2; exit 1; }
done
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
app_pid=""
trap '[ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$2"; }

echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "Qt $(qtpaths6 --qt-version 2>/dev/null || echo '?'), build folder $build"
echo

# Start-up and memory: the two programs take turns, after one start of each to warm the caches.
"$build/bench/window_probe" 500 "$build/src/altavan" >/dev/null
"$build/bench/window_probe" 500 "$build/bench/minimal_window" >/dev/null
for _ in $(seq 1 "$runs"); do
  "$build/bench/window_probe" 500 "$build/src/altavan" >>"$work/altavan.txt"
  "$build/bench/window_probe" 500 "$build/bench/minimal_window" >>"$work/minimal.txt"
done
a_map=$(field mapped_ms "$work/altavan.txt" | median)
m_map=$(field mapped_ms "$work/minimal.txt" | median)
a_ms=$(field startup_ms "$work/altavan.txt" | median)
m_ms=$(field startup_ms "$work/minimal.txt" | median)
a_kib=$(field peak_rss_kib "$work/altavan.txt" | median)
m_kib=$(field peak_rss_kib "$work/minimal.txt" | median)
echo "Start-up, median of $runs:"
awk -v a="$a_ms" -v m="$m_ms" 'BEGIN { printf "  to the window visible: altavan %.1f ms, minimal window %.1f ms, ratio %.2f\n", a, m, a / m }'
awk -v a="$a_map" -v m="$m_map" 'BEGIN { printf "  to the window mapped:  altavan %.1f ms, minimal window %.1f ms, ratio %.2f\n", a, m, a / m }'
echo "Peak resident memory after start-up, median of $runs:"
awk -v a="$a_kib" -v m="$m_kib" 'BEGIN { printf "  altavan %.1f MiB, minimal window %.1f MiB, ratio %.2f\n", a / 1024, m / 1024, a / m }'

# Idle cost: a run with the default texts spends 2.5 s of every step pausing.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
oncpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { print s }'; }
"$build/src/altavan" >"$work/app.log" 2>&1 &
app_pid=$!
wid=$(xdotool search --sync --onlyvisible --pid "$app_pid" | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
menu=$((HEIGHT - 574))
# "Построить" at (112, 191) of the client area; the particle then sits at the particle
# field's centre (390, 366) for the start pause.
xdotool mousemove --sync $((X + 112)) $((Y + menu + 191)) click 1
sleep 0.2
import -window root "$work/run.png"
centre=$(convert "$work/run.png" -crop "1x1+$((X + 390))+$((Y + menu + 366))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1)
[ "$centre" = "#FFFFFF" ] || { echo "the run did not start (particle field centre $centre)" >&2; exit 1; }
sleep 1
t0=$(cpu_ticks "$app_pid"); n0=$(oncpu_ns "$app_pid")
sleep 10
t1=$(cpu_ticks "$app_pid"); n1=$(oncpu_ns "$app_pid")
echo "CPU time of a run with the default interval, over 10 s:"
awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v ns="$((n1 - n0))" 'BEGIN {
  printf "  utime+stime %d ticks of 1/%d s = %.2f %% of one core (scheduler: %.1f ms = %.3f %%)\n",
         t, hz, t / hz / 10 * 100, ns / 1e6, ns / 1e9 / 10 * 100 }'
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

if [ -x "$build/bench/bench_steps" ]; then
  echo "bench_steps:"
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_steps" 2>"$work/steps.log" | sed "s/^/  /"
fi
