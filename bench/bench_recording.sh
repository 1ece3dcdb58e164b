#!/usr/bin/env bash
# Locating and linking beads against the same locating steps in SciPy, on the same synthetic
# 512 x 512 16-bit recording of 100 beads; prints the program's figures (one thread, all cores),
# SciPy's, and
#   recording frames/s: A; scipy frames/s: B; ratio A/B: R
# where A is locate + link on all cores. Usage: bench/bench_recording.sh [build-dir] [frames]
# (default build/, 200). Build first: cmake --build build --target bench_recording
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
frames=${2:-200}
recording=$(mktemp --suffix=.raw)
trap 'rm -f "$recording"' EXIT
lab_out=$("$build/bench/bench_recording" "$recording" "$frames")
echo "$lab_out"
scipy_out=$(/usr/bin/python3 "$root/bench/locate_scipy.py" "$recording")
echo "$scipy_out"
one=$(sed -n 's/^one thread: \([0-9.e+]*\) frames\/s.*$/\1/p' <<<"$lab_out")
all=$(sed -n 's/^all cores ([0-9]*): \([0-9.e+]*\) frames\/s.*$/\1/p' <<<"$lab_out")
scipy=$(sed -n 's/^scipy frames\/s: \([0-9.e+]*\) .*$/\1/p' <<<"$scipy_out")
awk -v a="$one" -v b="$scipy" 'BEGIN { printf "one thread: ratio %.3g\n", a / b }'
awk -v a="$all" -v b="$scipy" 'BEGIN { printf "recording frames/s: %.4g; scipy frames/s: %.4g; ratio A/B: %.3g\n", a, b, a / b }'
