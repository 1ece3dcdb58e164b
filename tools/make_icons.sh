#!/usr/bin/env bash
# Builds tools/make_icons.cpp with the program's icon painter against the system's Qt and
# repaints packaging/icons/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046  # pkg-config prints several separate flags
g++ -std=c++17 -O2 -fPIC -o "$work/make_icons" "$root/tools/make_icons.cpp" "$root/src/app/icon_picture.cpp" -I"$root/src" $(pkg-config --cflags --libs Qt6Gui)
"$work/make_icons" "$root/packaging/icons"
