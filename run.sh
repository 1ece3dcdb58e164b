#!/usr/bin/env bash
# Builds the program (Release, in build/) and starts it from the repository root, so that the
# reference-document entries find FILES/. `./run.sh lab [options]` builds and starts altavan-lab
# instead: its window without options, its command line with them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
tools/setup.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
program=altavan
if [ "${1:-}" = lab ]; then
  program=altavan-lab
  shift
fi
cmake --build build --target "$program" -j"$(nproc)"
if [ "$program" = altavan-lab ] && [ $# -gt 0 ]; then
  exec ./build/src/lab/altavan-lab "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: $program opens a window and needs a graphical session." >&2
  echo "Without one, run it in a virtual display:  xvfb-run -a ./run.sh   (package xvfb)" >&2
  exit 1
fi
if [ "$program" = altavan-lab ]; then
  exec ./build/src/lab/altavan-lab
fi
exec ./build/src/altavan "$@"
