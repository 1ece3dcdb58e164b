#!/bin/bash
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer in <work folder> and runs each one
# over its seed corpus (corpus/<target>/) for a bounded number of inputs: FUZZ_RUNS (100000 by
# default), each target for at most FUZZ_SECONDS (120 by default: the video and picture readers
# go through files and FFmpeg, a few hundred inputs a second). New inputs go to a scratch corpus
# in the work folder, a crash's input to <work folder>/crash-*. Exits 77 (skipped) where clang
# cannot build a fuzzer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?usage: run_fuzz.sh <work folder>}
runs=${FUZZ_RUNS:-100000}
seconds=${FUZZ_SECONDS:-120}
mkdir -p "$work"

probe="$work/probe.cpp"
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, std::size_t) { return 0; }' > "$probe"
if ! command -v clang++ > /dev/null || ! clang++ -fsanitize=fuzzer,address,undefined "$probe" -o "$work/probe" 2> "$work/probe.log"; then
    echo "skipped: clang++ with -fsanitize=fuzzer is not available (Debian packages clang and libclang-rt-dev)"
    exit 77
fi

CXX=clang++ cmake -S "$here" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$work/configure.log"
cmake --build "$work/build" -j2 > "$work/build.log" || { cat "$work/build.log"; exit 1; }

status=0
for seeds in "$here"/corpus/*/; do
    target=$(basename "$seeds")
    scratch="$work/corpus/$target"
    rm -rf "$scratch"
    mkdir -p "$scratch"
    echo "== $target: $runs inputs (at most $seconds s) from $(ls "$seeds" | wc -l) seeds"
    # The inputs stay small to explore more. The recordings' readers hold their frames to the
    # lab's memory budget of 1 GiB: an allocation beyond it is a finding, and so is a process
    # beyond it and another GiB for the sanitizers' own (quarantine, shadow) and the fuzzer's.
    # The targets that need files write them under the work folder.
    mkdir -p "$work/tmp"
    if ! TMPDIR="$work/tmp" "$work/build/$target" -runs="$runs" -max_total_time="$seconds" -max_len=8192 -malloc_limit_mb=1024 \
        -rss_limit_mb=2048 -timeout=20 -seed=1 \
        -artifact_prefix="$work/" -print_final_stats=1 "$scratch" "$seeds" > "$work/$target.log" 2>&1; then
        tail -n 60 "$work/$target.log"
        echo "FAILED: $target (input saved as $work/crash-* or leak-* / timeout-*)"
        status=1
    else
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$target.log" || true
    fi
done
exit $status
