#!/usr/bin/env bash
# Recovers a file through veldrin.exe as a user would, by keyboard, on a virtual display under Wine:
# starts the program from its own folder, waits for its window and keeps a picture of it, types
# the three shares, presses Restore Key, chooses the encrypted file in the file dialog, presses
# Start Decryption, and compares what it wrote with the expected file. scripts/build-windows.sh
# runs it inside xvfb-run, with a Wine prefix of its own.
#   scripts/recover-under-wine.sh <veldrin.exe> <screenshot folder> <letter folder>
# The letter folder is what veldrin_sample_letter wrote: letter.txt, shares.txt and
# letter_expected.txt; the program writes letter_decrypted.txt beside them.
set -euo pipefail
exe=$(realpath "$1")
shots=$(realpath "$2")
letters=$(realpath "$3")
log=$shots/program.log

fail() {
    echo "recover-under-wine: FAIL: $*" >&2
    import -window root "$shots/windows-failed.png" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    exit 1
}
# Polled by hand: xdotool's own --sync never returns on Wine's windows.
wait_for_window() {
    local name=$1 found="" _
    for _ in $(seq 120); do
        found=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n1 || true)
        [ -n "$found" ] && break
        sleep 1
    done
    echo "$found"
}
keys() {
    xdotool key --delay 120 "$@"
    sleep 1
}

# Started from its own folder, as a double-click in Explorer starts it.
cd "$(dirname "$exe")"
wine "./$(basename "$exe")" >"$log" 2>&1 &
pid=$!
window=$(wait_for_window '^Veldrin$')
[ -n "$window" ] || fail "no window named Veldrin appeared within 120 s"
xwininfo -id "$window" | sed -n 's/^ *\(Width\|Height\|Map State\):/  \1:/p'
kill -0 "$pid" || fail "the program exited after showing its window"
sleep 2
import -window root "$shots/windows-zh.png"

# The window opens with the keyboard in the first share field; Tab goes on to the next field and
# then to Restore Key.
xdotool windowactivate "$window" 2>/dev/null || true
sleep 1
mapfile -t shares <"$letters/shares.txt"
[ ${#shares[@]} -eq 3 ] || fail "$letters/shares.txt does not hold three shares"
for share in "${shares[@]}"; do
    xdotool type --delay 15 "$share"
    keys Tab
done
keys space
sleep 2
# Restore Key -> Select File (Find the Wrong Key Fragment only shows after a failure); the dialog opens
# with the keyboard in its file name.
keys Tab space
sleep 3
xdotool type --delay 15 "$(winepath -w "$letters/letter.txt")"
keys Return
sleep 2
# Select File -> the MD5 field -> Start Decryption.
xdotool windowactivate "$window" 2>/dev/null || true
keys Tab Tab space
for _ in $(seq 60); do
    [ -f "$letters/letter_decrypted.txt" ] && break
    sleep 1
done
sleep 2
import -window root "$shots/windows-recovered-zh.png"
[ -f "$letters/letter_decrypted.txt" ] || fail "no letter_decrypted.txt appeared within 60 s"
cmp "$letters/letter_decrypted.txt" "$letters/letter_expected.txt" ||
    fail "letter_decrypted.txt differs from the letter that was encrypted"
echo "recovered: letter_decrypted.txt matches the letter that was encrypted"
wineserver -k || true
wait "$pid" 2>/dev/null || true
