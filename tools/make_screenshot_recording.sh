#!/usr/bin/env bash
# Takes packaging/screenshots/altavan-lab-recording.png: the lab window's recording page with a
# synthetic recording analysed, on a fresh Xvfb display. Build first:
#   cmake --build build --target screenshot_recording
# Usage: tools/make_screenshot_recording.sh [build-dir] (default build/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
LC_ALL=ru_RU.UTF-8 QT_QPA_PLATFORM=xcb "$root/tests/e2e/in_xvfb.sh" \
  "$build/bench/screenshot_recording" "$root/packaging/screenshots/altavan-lab-recording.png"
