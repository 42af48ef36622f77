#!/usr/bin/env bash
# Start time of veldrin.exe under Wine: from the start of `wine` to its window "Veldrin" showing,
# for two builds side by side (say, the self-contained exe against one with its DLLs beside it).
#   bench/windows-start.sh <folder A> <folder B> [RUNS]
# Each folder holds a veldrin.exe with whatever it needs. The runs alternate A, B, B, A, ... on one
# virtual display and one Wine prefix of the benchmark's own; before each run the Wine server is
# stopped, so each run starts Wine afresh, as a double-click does after a while. Prints each
# run and the medians, and the ratio B/A of the medians.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: bench/windows-start.sh <folder A> <folder B> [RUNS]" >&2; exit 2; }
a=$(realpath "$1")
b=$(realpath "$2")
runs=${3:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/measure.sh" <<'EOS'
#!/usr/bin/env bash
set -euo pipefail
a=$1 b=$2 runs=$3 out=$4
one() {
    local folder=$1 start window="" _
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    start=$(date +%s.%N)
    (cd "$folder" && exec wine ./veldrin.exe >/dev/null 2>&1) &
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --name '^Veldrin$' 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && break
        sleep 0.05
    done
    [ -n "$window" ] || { echo "no window within 30 s" >&2; exit 1; }
    awk -v end="$(date +%s.%N)" -v start="$start" 'BEGIN {printf "%.3f\n", end - start}'
    wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
}
# One start of each, not counted: the prefix's first use and the disk cache.
one "$a" >/dev/null
one "$b" >/dev/null
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 1 ]; then order="a b"; else order="b a"; fi
    for which in $order; do
        folder=$a
        [ "$which" = b ] && folder=$b
        echo "$which $(one "$folder")" >>"$out"
    done
done
EOS
chmod +x "$work/measure.sh"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
wine wineboot -i >/dev/null 2>&1
wineserver -w
xvfb-run -a -s "-screen 0 1280x800x24" "$work/measure.sh" "$a" "$b" "$runs" "$work/times"
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
ma=$(awk '$1 == "a" {print $2}' "$work/times" | median)
mb=$(awk '$1 == "b" {print $2}' "$work/times" | median)
echo "A $a: $(awk '$1 == "a" {printf "%.2f ", $2}' "$work/times")s"
echo "B $b: $(awk '$1 == "b" {printf "%.2f ", $2}' "$work/times")s"
awk -v a="$ma" -v b="$mb" 'BEGIN {printf "median A %.2f s, median B %.2f s, B/A %.2f\n", a, b, b / a}'
