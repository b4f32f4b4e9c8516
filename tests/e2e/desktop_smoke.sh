#!/usr/bin/env bash
# Drives the real program on a private X server as a user would: drag a bone, add a frame,
# save a project, export the images, add a frame unsaved, open the preview, quit from the menu
# and answer the save question with N. Checks the files on disk and that no settings were kept.
set -euo pipefail

program=$1
work=$(mktemp -d)
display=""
xvfb_pid=""
app_pid=""

# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
trap end_run EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/program: /' "$work/app.log" >&2
    exit 1
}

start_private_x
ready=""
for _ in $(seq 150); do
    if xdotool getmouselocation >/dev/null 2>&1; then ready=1; break; fi
    sleep 0.1
done
[ -n "$ready" ] || fail "the X server did not start"

QT_QPA_PLATFORM=xcb HOME=$work XDG_CONFIG_HOME=$work/.config "$program" >"$work/app.log" 2>&1 &
app_pid=$!
wid=""
for _ in $(seq 300); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended at start"
    wid=$(xdotool search --name '^Kelvaro 2\.3$' 2>/dev/null | head -n1) && [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "no main window"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 516 ] && [ "$HEIGHT" = 485 ] || fail "window is ${WIDTH}x$HEIGHT"
xdotool windowfocus --sync "$wid" || true

# The canvas starts 40 pixels below the menu bar, which the program keeps 22 pixels high; the
# hand of the left arm is at canvas (182, 224).
menu=22
cx=$((X)); cy=$((Y + menu + 40))
xdotool mousemove $((cx + 182)) $((cy + 224)) mousedown 1
sleep 0.2
xdotool mousemove $((cx + 250)) $((cy + 200))
sleep 0.2
xdotool mousemove $((cx + 300)) $((cy + 170))
sleep 0.3
xdotool mouseup 1
sleep 0.2
xdotool mousemove $((cx + 100)) $((cy + 350)) click 3
sleep 0.5


save_dialog() {
    local path=$1
    local dialog
    dialog=$(timeout 30 xdotool search --sync --name "$2" | head -n1) || fail "no dialog $2"
    xdotool windowfocus --sync "$dialog" || true
    sleep 0.3
    xdotool type --delay 5 "$path"
    xdotool key Return
    sleep 0.8
}

xdotool key ctrl+s
save_dialog "$work/walk" "Projekt speichern"
wait_for_file "$work/walk.kvr"
lines=$(tr -cd '\n' <"$work/walk.kvr" | wc -c)
[ "$lines" = 156 ] || fail "project has $lines lines, expected 156"
head -c 10 "$work/walk.kvr" | od -An -tx1 | tr -d ' \n' | grep -q '^5b496d616765305d0d0a$' || fail "bad first line"
grep -q $'^Winkel1 = 1[0-9][0-9]\r$' "$work/walk.kvr" && fail "the dragged forearm did not turn"

xdotool windowfocus --sync "$wid" || true
xdotool key ctrl+e
save_dialog "$work/out" "Bilder exportieren"
for f in out0l.bmp out0r.bmp out1l.bmp out1r.bmp; do
    wait_for_file "$work/$f" 480054
done

# "Projekt laden" with unsaved work asks first: Escape ends the command before its dialog,
# N goes on to it. The project loaded, saved again, is the same file.
answer_question() {
    local question
    question=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kelvaro$' | head -n1) ||
        fail "no save question before $1"
    xdotool windowfocus --sync "$question" || true
    sleep 0.3
    xdotool key "$2"
    sleep 0.5
}
xdotool windowfocus --sync "$wid" || true
xdotool mousemove $((cx + 100)) $((cy + 350)) click 3
sleep 0.5
xdotool key ctrl+o
answer_question "loading" Escape
if timeout 2 xdotool search --sync --onlyvisible --name '^Projekt laden$' >/dev/null 2>&1; then
    fail "the open dialog came after Escape"
fi
xdotool windowfocus --sync "$wid" || true
xdotool key ctrl+o
answer_question "loading" n
save_dialog "$work/walk.kvr" "Projekt laden"
xdotool windowfocus --sync "$wid" || true
xdotool key ctrl+s
save_dialog "$work/again" "Projekt speichern"
wait_for_file "$work/again.kvr"
sleep 0.3
cmp "$work/walk.kvr" "$work/again.kvr" || fail "the loaded project, saved again, differs"

# An unsaved frame, so that quitting asks.
xdotool windowfocus --sync "$wid" || true
xdotool mousemove $((cx + 100)) $((cy + 350)) click 3
sleep 0.5

# The preview is owned by the main window, so a window manager keeps it in front of its
# owner. It stays open; the menu bar above it is still reachable.
xdotool key ctrl+v
preview=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vorschau$' | head -n1) || fail "no preview"
if command -v xprop >/dev/null; then
    owner=$(xprop -id "$preview" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
    [ -n "$owner" ] && [ $((owner)) = $((wid)) ] || fail "preview not owned by the main window: $owner"
fi
sleep 0.3

# Quit through the menu: open "Datei", walk up to its last item, "Beenden".
xdotool mousemove $((X + 20)) $((Y + 10)) click 1
sleep 0.5
xdotool key Up Return
# The save question answers to its underlined letter: N for "Nein".
question=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kelvaro$' | head -n1) || fail "no save question"
xdotool windowfocus --sync "$question" || true
sleep 0.3
xdotool key n
for _ in $(seq 150); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then fail "program still running after Beenden and N"; fi
wait "$app_pid" && status=0 || status=$?
app_pid=""
[ "$status" = 0 ] || fail "exit code $status"
# The program keeps no state: its file dialogs leave no settings in HOME (which is $work).
[ ! -e "$work/.config" ] || fail "settings kept: $(find "$work/.config" -type f)"
echo "desktop smoke test passed"
