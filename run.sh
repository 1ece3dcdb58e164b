#!/usr/bin/env bash
# Builds the program (Release, in build/) and starts it from the repository root, so that the
# reference-document entries find FILES/. `./run.sh lab [options]` builds and starts the lab
# program altavan-lab with the given options instead.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
tools/setup.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${1:-}" = lab ]; then
  shift
  cmake --build build --target altavan-lab -j"$(nproc)"
  exec ./build/src/lab/altavan-lab "$@"
fi
cmake --build build --target altavan -j"$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: altavan is a desktop program and needs a graphical session." >&2
  echo "Without one, run it in a virtual display:  xvfb-run -a ./run.sh   (package xvfb)" >&2
  exit 1
fi
exec ./build/src/altavan "$@"
