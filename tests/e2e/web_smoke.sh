#!/usr/bin/env bash
# The page in headless Chromium and the Linux program on a private X server, driven through the
# same actions: drag a bone, add a frame, another drag, a series, save, export, load a project
# and export that. What the browser downloaded must be the Linux program's files byte for byte
# (the project; the pictures inside the two zips), and the editor canvas the same pixels at a
# device pixel ratio of 1, each pixel a 2 x 2 block at 2.
#   tests/e2e/web_smoke.sh build/web build/release/bin/kelvaro
set -Eeuo pipefail
site=$(realpath "$1")
linux=$(realpath "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
trap end_run EXIT
trap 'fail "line $LINENO: a step failed"' ERR

three_frames >"$work/dropped.kvr"

# The page first: it needs no X server.
python3 "$here/web_smoke.py" "$site" "$work/dropped.kvr" "$work/web" >"$work/page.log" 2>&1 ||
    fail "the page's run failed"

start_private_x
out="$work/linux"
mkdir -p "$out"
(cd "$out" && QT_QPA_PLATFORM=xcb HOME=$work exec "$linux" >"$work/linux.log" 2>&1) &
app_pid=$!
wid=$(window_of "$app_pid" '^Kelvaro 2\.3$' 30)
[ -n "$wid" ] || fail "linux: no main window"
sleep 1
xdotool windowfocus --sync "$wid" || true
eval "$(xdotool getwindowgeometry --shell "$wid")"
top=$(canvas_top "$wid")
[ -n "$top" ] || fail "linux: no canvas found"
convert "$work/shot.png" -crop "400x400+0+$top" +repage "$work/linux-start.png"
cx=$X cy=$((Y + top))
shot_after_drag() {
    import -window "$wid" "$work/shot.png"
    convert "$work/shot.png" -crop "400x400+0+$top" +repage "$work/linux-drag.png"
}
AFTER_DRAG=shot_after_drag pose_frames "$wid" "$cx" "$cy"
save_and_export "$wid" "$out/" "$out"
xdotool key ctrl+o
type_into '^Projekt laden$' "$work/dropped.kvr"
xdotool windowfocus --sync "$wid" || true
sleep 0.5
xdotool key ctrl+e
type_into '^Bilder exportieren$' "$out/dropped"
for k in 0 1 2; do
    wait_for_file "$out/dropped${k}l.bmp" 480054
    wait_for_file "$out/dropped${k}r.bmp" 480054
done
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

web="$work/web"
cmp "$out/walk.kvr" "$web/walk.kvr" || fail "walk.kvr differs"
count=1
for zip in out dropped; do
    mkdir -p "$web/$zip"
    unzip -q "$web/$zip.zip" -d "$web/$zip"
    # The zip holds the pictures in the order they were written, under their names.
    expected=$(cd "$out" && ls -1tr --time-style=full-iso "$zip"[0-9]*.bmp 2>/dev/null | sort -V)
    listed=$(unzip -Z1 "$web/$zip.zip" | sort -V)
    [ "$expected" = "$listed" ] || fail "$zip.zip holds $(echo $listed), expected $(echo $expected)"
    for f in "$out/$zip"[0-9]*.bmp; do
        cmp "$f" "$web/$zip/$(basename "$f")" || fail "$zip.zip: $(basename "$f") differs"
        count=$((count + 1))
    done
done
[ "$count" = 21 ] || fail "$count files compared, expected the project and 20 pictures"
for shot in start drag; do
    differ=$(compare -metric AE "$work/linux-$shot.png" "$web/canvas-$shot.png" "$work/diff.png" 2>&1 || true)
    [ "$differ" = 0 ] || fail "the editor canvas ($shot) differs from Linux's in $differ pixels"
done
convert "$web/canvas-start.png" -scale 200% "$work/start-doubled.png"
differ=$(compare -metric AE "$work/start-doubled.png" "$web/canvas-start-2x.png" "$work/diff.png" 2>&1 || true)
[ "$differ" = 0 ] || fail "at a density of 2 the canvas is not 2 x 2 blocks: $differ pixels differ"
convert "$web/canvas-drag.png" -scale 200% "$work/drag-doubled.png"
differ=$(compare -metric AE "$work/drag-doubled.png" "$web/canvas-touch-2x.png" "$work/diff.png" 2>&1 || true)
[ "$differ" = 0 ] || fail "a finger's drag left another picture than the mouse's: $differ pixels differ"
[ -n "${KELVARO_SHOTS:-}" ] && cp "$work"/*.png "$web"/*.png "$KELVARO_SHOTS"/
echo "web smoke test passed: $count downloaded files byte for byte the Linux program's, the" \
    "editor canvas pixel for pixel"
