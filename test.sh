#!/usr/bin/env bash
# Builds everything and runs every test twice: in the Release build (build/) and in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), where any finding fails its
# test. Unit and GUI tests run offscreen, end-to-end tests of the real program under Xvfb.
# The second run takes place even when the first one failed; the exit status is non-zero when
# either failed.
#
# ./test.sh --quick: only the Release build's core and gui tests, without the slow ones
# (LibreOffice, packaging) and without the end-to-end tests: a few minutes for a change of code.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
quick=""
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: ./test.sh [--quick]" >&2; exit 2 ;;
esac
tools/setup.sh build test
failed=()

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
if [ -n "$quick" ]; then
  echo "== Core and gui tests of the Release build (build/), slow ones left out"
  ctest --test-dir build --output-on-failure -L '^(core|gui)$' -LE '^slow$'
  exit
fi
echo "== Tests of the Release build (build/)"
ctest --test-dir build --output-on-failure || failed+=("Release build")

# The benchmarks measure the Release build; the sanitizer build leaves them out.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALTAVAN_SANITIZE=ON -DALTAVAN_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
echo "== Tests of the sanitizer build (build-asan/)"
ctest --test-dir build-asan --output-on-failure || failed+=("sanitizer build")

if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: tests failed in: ${failed[*]}" >&2
  exit 1
fi
