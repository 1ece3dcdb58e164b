#!/usr/bin/env bash
# A synthetic 512 x 512 recording of 100 beads, rendered by altavan-lab --render, read from its
# file by the program and by SciPy:
# 1. As a 16-bit TIFF stack: locating and linking on one thread and on all cores beside the same
#    locating steps in SciPy (bench/locate_scipy.py, the stack read with tifffile); prints
#      recording frames/s: A; scipy frames/s: B; ratio A/B: R
#    where A is locate + link on all cores.
# 2. As an 8-bit FFV1 video: reading and decoding alone with the program's FFmpeg reader beside
#    the whole analysis by altavan-lab --recording (start, decoding, locating, linking, estimates):
#      video decode frames/s: X; video analysis frames/s: Y; analysis/decode: Z
# 3. As a folder of 300 colour PNG pictures of 640 x 424 (a render with noise, made greenish so
#    that the colour is turned grey) beside the same frames, as the program reads them, as an
#    8-bit TIFF stack: the whole analysis by altavan-lab --recording, CPU time of the process
#      png folder: U s user + S s sys; tiff stack: U s user + S s sys; png/tiff CPU: R
# Usage: bench/bench_recording.sh [build-dir] [frames] (default build/, 200).
# Build first: cmake --build build --target altavan-lab bench_recording
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
frames=${2:-200}
lab="$build/src/lab/altavan-lab"
bench="$build/bench/bench_recording"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
render=(--beads 100 --frames "$frames" --size 512x512 --seed 1)
# The settings of bench_recording and locate_scipy.py.
analysis=(--pixel-size 0.2 --diameter 11 --min-mass 600 --search-range 5 --memory 3 --min-length 10 --json)

"$lab" --render "$work/beads.tif" "${render[@]}" > /dev/null
echo "recording: $frames frames of 512 x 512, 16-bit TIFF stack, 100 beads"
lab_out=$("$bench" "$work/beads.tif")
echo "$lab_out"
scipy_out=$(/usr/bin/python3 "$root/bench/locate_scipy.py" "$work/beads.tif")
echo "$scipy_out"
one=$(sed -n 's/^one thread: \([0-9.e+]*\) frames\/s.*$/\1/p' <<<"$lab_out")
all=$(sed -n 's/^all cores ([0-9]*): \([0-9.e+]*\) frames\/s.*$/\1/p' <<<"$lab_out")
scipy=$(sed -n 's/^scipy frames\/s: \([0-9.e+]*\) .*$/\1/p' <<<"$scipy_out")
awk -v a="$one" -v b="$scipy" 'BEGIN { printf "one thread: ratio %.3g\n", a / b }'
awk -v a="$all" -v b="$scipy" 'BEGIN { printf "recording frames/s: %.4g; scipy frames/s: %.4g; ratio A/B: %.3g\n", a, b, a / b }'

"$lab" --render "$work/beads.mkv" "${render[@]}" > /dev/null
echo "video: the same $frames frames, 8-bit FFV1 in Matroska"
decode_out=$("$bench" --decode "$work/beads.mkv")
echo "$decode_out"
decode=$(sed -n 's/^decode: \([0-9.e+]*\) frames\/s.*$/\1/p' <<<"$decode_out")
start=$(date +%s.%N)
"$lab" --recording "$work/beads.mkv" "${analysis[@]}" > "$work/analysis.json" 2> /dev/null
end=$(date +%s.%N)
analysed=$(sed -n 's/.*"frames": *\([0-9]*\).*/\1/p' "$work/analysis.json")
awk -v n="$analysed" -v s="$start" -v e="$end" -v d="$decode" 'BEGIN {
    y = n / (e - s)
    printf "video decode frames/s: %.4g; video analysis frames/s: %.4g; analysis/decode: %.3g\n", d, y, y / d
}'

pictures=300
"$lab" --render "$work/pictures.tif" --beads 60 --frames "$pictures" --size 640x424 --seed 1 > /dev/null
mkdir "$work/png"
"$bench" --pictures "$work/pictures.tif" "$work/png" "$work/frames.tif"
echo "pictures: $pictures frames of 640 x 424, colour PNG folder and 8-bit TIFF stack"
# The whole process's CPU time in seconds: "user sys".
cpu() {
    if ! /usr/bin/time -f "%U %S" -o "$work/time" "$lab" --recording "$1" "${analysis[@]}" --frame-interval 0.02 \
        > /dev/null 2> "$work/errors"; then
        cat "$work/errors" >&2
        exit 1
    fi
    tail -n 1 "$work/time"
}
read -r png_user png_sys < <(cpu "$work/png")
read -r tiff_user tiff_sys < <(cpu "$work/frames.tif")
awk -v pu="$png_user" -v ps="$png_sys" -v tu="$tiff_user" -v ts="$tiff_sys" 'BEGIN {
    printf "png folder: %.2f s user + %.2f s sys; tiff stack: %.2f s user + %.2f s sys; png/tiff CPU: %.3g\n",
           pu, ps, tu, ts, (pu + ps) / (tu + ts)
}'
