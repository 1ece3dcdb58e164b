#!/usr/bin/env bash
# Builds everything and runs every test twice: in the Release build (build/) and in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), where any finding fails its
# test. Unit and GUI tests run offscreen, end-to-end tests of the real program under Xvfb.
# The second run takes place even when the first one failed; the exit status is non-zero when
# either failed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
tools/setup.sh build test
failed=()

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
echo "== Tests of the Release build (build/)"
ctest --test-dir build --output-on-failure || failed+=("Release build")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALTAVAN_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
echo "== Tests of the sanitizer build (build-asan/)"
ctest --test-dir build-asan --output-on-failure || failed+=("sanitizer build")

if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: tests failed in: ${failed[*]}" >&2
  exit 1
fi
