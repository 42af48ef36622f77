#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang with address and undefined-behaviour
# sanitizers) and runs each for SECONDS (default 60), one after the other. Inputs that broke a
# target land in build/fuzz/artifacts/<target>/; copy each into fuzz/corpus/<target>/ once fixed,
# where this script and tests/services/test_fuzz_corpus replay it from then on.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: scripts/fuzz.sh [SECONDS]" >&2
    exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target veldrin_fuzz

# The decryption target writes a file per input; memory-backed storage keeps that from dominating.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi

work=build/fuzz/run
status=0
fuzzer=build/fuzz/fuzz/veldrin_fuzz
while read -r target input; do
    mkdir -p "$work/corpus/$target" "build/fuzz/artifacts/$target"
    echo "== fuzz $target: ${seconds}s =="
    dict=()
    max_len=4096
    if [ "$input" = shares ]; then
        dict=(-dict=fuzz/shares.dict)
        # Beyond the longest share the program reads, so that refusing longer ones is fuzzed too.
        max_len=16384
    fi
    if ! VELDRIN_FUZZ_TARGET=$target "$fuzzer" "${dict[@]}" \
        -max_total_time="$seconds" -timeout=10 -max_len="$max_len" -print_final_stats=1 \
        -artifact_prefix="build/fuzz/artifacts/$target/" \
        "$work/corpus/$target" "fuzz/corpus/$target" 2>"$work/$target.log"; then
        status=1
        echo "fuzz $target FAILED; the log is $work/$target.log:" >&2
        tail -n 40 "$work/$target.log" >&2
    fi
    grep -E '^stat::number_of_executed_units|^Done|DONE' "$work/$target.log" | tail -n 2 || true
done < <(VELDRIN_FUZZ_TARGET=list "$fuzzer")
exit $status
