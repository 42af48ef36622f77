#!/usr/bin/env bash
# Recovers a file through veldrin.exe as a user would, by keyboard, on a virtual display under Wine:
# starts the program from its own folder, waits for its window and keeps a picture of it, types
# the three shares, presses Restore Key, chooses the encrypted file in the system's own Open
# dialog (Wine's, window class "#32770", not Qt's), presses Start Decryption, and compares what it
# wrote with the expected file. Then checks that the program left no settings: no registry key
# HKCU\Software\QtProject and no QtProject.conf in the Wine prefix. scripts/build-windows.sh runs it
# inside xvfb-run, with a Wine prefix of its own (WINEPREFIX).
#   scripts/recover-under-wine.sh <veldrin.exe> <screenshot folder> <letter folder> <veldrin_window_list.exe>
# The letter folder is what veldrin_sample_letter wrote: letter.txt, shares.txt and
# letter_expected.txt; the program writes letter_decrypted.txt beside them.
set -euo pipefail
exe=$(realpath "$1")
shots=$(realpath "$2")
letters=$(realpath "$3")
window_list=$(realpath "$4")
log=$shots/program.log
: "${WINEPREFIX:?recover-under-wine: WINEPREFIX must name the Wine prefix the program runs in}"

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
# Types text where the keyboard is. Each character the keyboard map lacks is bound to a spare key
# code for the whole typing: xdotool alone binds such a character only while it sends it, and Wine,
# which reads the map when it handles the key, now and then finds the code unbound again and loses
# the character.
type_text() {
    local text=$1 spare=() bound=() char code
    mapfile -t spare < <(xmodmap -pke | awk 'NF == 3 { print $2 }')
    while read -r char; do
        [ ${#bound[@]} -lt ${#spare[@]} ] || fail "no spare key code left to type \"$char\""
        code=${spare[${#bound[@]}]}
        xmodmap -e "keycode $code = $(printf 'U%04X' "'$char")"
        bound+=("$code")
    done < <(grep -o '[^ -~]' <<<"$text" | sort -u)
    sleep 1
    xdotool type --delay 40 "$text"
    sleep 1
    for code in "${bound[@]}"; do
        xmodmap -e "keycode $code ="
    done
}
# The visible top-level windows as Windows sees them: class, a tab, title.
windows_shown() {
    wine "$window_list" 2>/dev/null | tr -d '\r'
}
# The title of the visible window of Windows' own dialog class, once one appears.
wait_for_system_dialog() {
    local title="" _
    for _ in $(seq 30); do
        title=$(windows_shown | sed -n 's/^#32770\t//p' | head -n1)
        [ -n "$title" ] && break
        sleep 1
    done
    echo "$title"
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
# Restore Key -> Select File (Find the Wrong Key Fragment only shows after a failure).
keys Tab space
dialog_title=$(wait_for_system_dialog)
if [ -z "$dialog_title" ]; then
    shown=$(windows_shown)
    # The program's window is one of Qt's classes; a second one is Qt's own dialog.
    if [ "$(grep -c '^Qt' <<<"$shown")" -gt 1 ]; then
        fail "Select File showed Qt's own file dialog, not the system's; visible windows (class, title):
$shown"
    fi
    fail "no dialog of the system's class #32770 appeared within 30 s of Select File; visible windows (class, title):
$shown"
fi
echo "the system's Open dialog is shown: class #32770, title \"$dialog_title\""
dialog=$(wait_for_window "^$dialog_title\$")
[ -n "$dialog" ] || fail "no X window is titled \"$dialog_title\" like the system's dialog"
xdotool windowactivate "$dialog" 2>/dev/null || true
sleep 1
import -window root "$shots/windows-open-dialog.png"
# The dialog opens with the keyboard in its file name; the letter's full path is typed there.
type_text "$(winepath -w "$letters/letter.txt")"
keys Return
sleep 2
windows_shown | grep -q '^#32770'$'\t' &&
    fail "the Open dialog is still shown after its file name was typed and Return pressed"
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

# Qt's file dialog writes its history under QtProject (the registry on Windows) when it is
# destroyed, and leaves an empty key there when it is made: the program keeps its dialogs to the
# end and removes that key.
if wine reg query 'HKCU\Software\QtProject' >"$shots/registry.txt" 2>&1; then
    fail "the program left settings in the registry (HKCU\Software\QtProject):
$(cat "$shots/registry.txt")"
fi
conf=$(find "$WINEPREFIX" -iname 'QtProject*' 2>/dev/null || true)
[ -z "$conf" ] || fail "the program left settings files in the Wine prefix: $conf"
echo "no settings: no HKCU\Software\QtProject, no QtProject.conf"
wineserver -k || true
