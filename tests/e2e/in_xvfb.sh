#!/usr/bin/env bash
# Runs a command, a GUI test on the xcb platform, inside a fresh Xvfb display, so that the test
# can send real input through the X server and see it queued as the user's would be.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_xvfb "$@"
exec "$@"
