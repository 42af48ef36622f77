#!/usr/bin/env bash
# Start-up time and idle memory of the program against a minimal Qt Widgets program showing an
# empty 800x600 window, both built by the same build, on a virtual X display (Xvfb).
#   bench/startup.sh
# Start-up time runs from the moment the process is started to the moment its top-level window
# is mapped on the display, as seen by a second X client (xev) listening on the root window, so
# the programs need no option or hook of any kind. Idle memory is the resident set two seconds
# after the window appeared.
# Environment: VELDRIN_BENCH_RUNS (default 7), VELDRIN_BENCH_BUILD_DIR (an existing build to take
# the programs from instead of the release preset).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${VELDRIN_BENCH_RUNS:-7}
if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 1 ]; then
    echo "usage: bench/startup.sh   (VELDRIN_BENCH_RUNS must be a positive number)" >&2
    exit 2
fi
for tool in Xvfb xev; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench/startup.sh: $tool is missing; scripts/install-deps.sh installs it" >&2
        exit 1
    fi
done

targets=(veldrin veldrin_bench_minimal_window)
if [ -n "${VELDRIN_BENCH_BUILD_DIR:-}" ]; then
    build=$VELDRIN_BENCH_BUILD_DIR
    cmake --build "$build" --target "${targets[@]}" >/dev/null
else
    build=build/release
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(nproc)" --target "${targets[@]}" >/dev/null
fi
find_program() {
    find "$build" -type f -name "$1" -perm -u+x -print -quit
}
program=$(find_program veldrin)
minimal=$(find_program veldrin_bench_minimal_window)
if [ -z "$program" ] || [ -z "$minimal" ]; then
    echo "bench/startup.sh: the programs were not found under $build" >&2
    exit 1
fi

tmp=$(mktemp -d)
started=()
cleanup() {
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# The same quiet, clean environment for both programs: no platform override, a private runtime
# folder instead of Qt's warning about a missing one.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
started+=($!)
for _ in $(seq 100); do
    [ -s "$tmp/display" ] && break
    sleep 0.1
done
if ! [ -s "$tmp/display" ]; then
    echo "bench/startup.sh: Xvfb did not start:" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
fi
DISPLAY=":$(head -n 1 "$tmp/display")"
export DISPLAY

# Every window mapped on the display shows up as a MapNotify on the root window's substructure.
mkfifo "$tmp/events"
xev -root -event substructure >"$tmp/events" &
started+=($!)
exec 4<"$tmp/events"

# Starts a program and waits for its top-level window to be mapped. Prints the milliseconds that
# took and the resident memory in KiB once it has been idle for two seconds, then ends it.
measure_once() {
    local start end pid line next rss
    while read -r -t 0.05 line <&4; do :; done
    start=$EPOCHREALTIME
    "$1" >"$tmp/program.log" 2>&1 &
    pid=$!
    started+=("$pid")
    end=
    while read -r -t 60 line <&4; do
        if [[ $line == MapNotify* ]]; then
            # The next line tells whether the window is a top-level one or a popup.
            read -r -t 1 next <&4 || next=
            if [[ $next == *"override NO"* ]]; then
                end=$EPOCHREALTIME
                break
            fi
        fi
    done
    if [ -z "$end" ]; then
        echo "bench/startup.sh: $1 showed no window within a minute; its output:" >&2
        cat "$tmp/program.log" >&2
        exit 1
    fi
    sleep 2
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    awk -v s="$start" -v e="$end" -v r="$rss" 'BEGIN { printf "%.1f %d\n", (e - s) * 1000, r }'
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "Warming up (one start of each, not counted) ..."
measure_once "$program" >/dev/null
measure_once "$minimal" >/dev/null
: >"$tmp/program.times"
: >"$tmp/minimal.times"
for ((i = 1; i <= runs; i++)); do
    echo "Run $i of $runs ..."
    measure_once "$program" >>"$tmp/program.times"
    measure_once "$minimal" >>"$tmp/minimal.times"
done

program_ms=$(cut -d' ' -f1 "$tmp/program.times" | median)
minimal_ms=$(cut -d' ' -f1 "$tmp/minimal.times" | median)
program_rss=$(cut -d' ' -f2 "$tmp/program.times" | median)
minimal_rss=$(cut -d' ' -f2 "$tmp/minimal.times" | median)

echo
echo "Start-up on Xvfb, medians of $runs starts (process start to the main window mapped):"
awk -v pm="$program_ms" -v mm="$minimal_ms" -v pr="$program_rss" -v mr="$minimal_rss" 'BEGIN {
    printf "  %-40s %12s %18s\n", "", "start-up ms", "idle RSS MiB"
    printf "  %-40s %12.1f %18.1f\n", "veldrin", pm, pr / 1024
    printf "  %-40s %12.1f %18.1f\n", "minimal Qt Widgets window (800x600)", mm, mr / 1024
    printf "Ratios: start-up veldrin / minimal = %.2f (target at most 1.3); idle memory veldrin / minimal = %.2f\n", pm / mm, pr / mr
}'
