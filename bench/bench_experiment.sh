#!/usr/bin/env bash
# The lab engine against the same model in NumPy, on the same sizes; prints the engine's figures
# (the program's walk, then the Brownian one) and
#   lab moves/s: A; numpy moves/s: B; ratio A/B: R
# where A is the engine on all cores in the program's walk. Usage: bench/bench_experiment.sh [build-dir] [particles] [moves]
# (default build/, 1000 x 10000). Build first: cmake --build build --target bench_experiment
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
particles=${2:-1000}
moves=${3:-10000}
lab_out=$("$build/bench/bench_experiment" "$particles" "$moves")
echo "$lab_out"
numpy_out=$(/usr/bin/python3 "$root/bench/walk_numpy.py" "$particles" "$moves")
echo "$numpy_out"
lab=$(sed -n 's/^all cores ([0-9]*): \([0-9.e+]*\) moves\/s$/\1/p' <<<"$lab_out")
numpy=$(sed -n 's/^numpy moves\/s: \([0-9.e+]*\)$/\1/p' <<<"$numpy_out")
awk -v a="$lab" -v b="$numpy" 'BEGIN { printf "lab moves/s: %.4g; numpy moves/s: %.4g; ratio A/B: %.3g\n", a, b, a / b }'
