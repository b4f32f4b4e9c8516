#!/usr/bin/env bash
# Drives kelvaro.exe under Wine and the Linux program on a private X server through the same
# actions: drag a bone, add a frame, a series of five, save, export, drop a project dragged from
# another program and export that, quit from the menu. The project and every exported picture
# must be the same bytes from both, and so must what the command line's --export writes, into a
# folder whose name is not ASCII, and what --export and --gif make of every project of the
# fuzzing seeds. The 64-bit and the 32-bit program are driven alike:
#   tests/e2e/windows_smoke.sh build/windows/bin/kelvaro.exe build/release/bin/kelvaro \
#       build/release/tests/e2e/kelvaro_drag_source
#   tests/e2e/windows_smoke.sh build/windows32/bin/kelvaro.exe ...
set -Eeuo pipefail

exe=$(realpath "$1")
linux=$(realpath "$2")
drag_source=$(realpath "$3")
seeds=$(realpath "$(dirname "$0")/../../fuzz/corpus/projects")
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
trap end_run EXIT
trap 'fail "line $LINENO: a step failed"' ERR

# Wine's loader for the program's width, read from the machine field of its PE header: once
# wine32 is installed, /usr/bin/wine is the 32-bit loader and a 64-bit program would depend on
# it finding wine64. wineboot and winepath go through the same loader.
pe_offset=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
case $(od -An -tx2 -j$((pe_offset + 4)) -N2 "$exe" | tr -d ' ') in
    8664) wine=/usr/lib/wine/wine64 width=64 arch=amd64 ;;
    014c) wine=/usr/lib/wine/wine width=32 arch=x86 ;;
    *) echo "FAIL: $exe is no x86 Windows program" >&2; exit 1 ;;
esac
[ -x "$wine" ] || wine=$(command -v wine)
# Windows refuses to start a program whose manifest names another processor; Wine does not.
grep -aq "name=\"Kelvaro\" version=\"[0-9.]*\" processorArchitecture=\"$arch\"" "$exe" || {
    echo "FAIL: the manifest of $exe does not name $arch" >&2
    exit 1
}

start_private_x

start_wine_prefix "$wine"

three_frames >"$work/dropped.kvr"

# Drags the file from another program's window, at the screen's corner, to (X, Y) and lets go.
drop_file() {
    local file=$1 x=$2 y=$3 log=$4 drag_pid
    QT_QPA_PLATFORM=xcb "$drag_source" "$file" >"$log" 2>&1 &
    drag_pid=$!
    [ -n "$(window_of "$drag_pid" '^drag source$' 10)" ] || fail "the drag source did not start"
    sleep 0.5
    xdotool mousemove 50 50 mousedown 1
    sleep 0.3
    # In steps, as a hand moves: each window on the way sees the drag come and go.
    for i in $(seq 1 20); do
        xdotool mousemove $((50 + (x - 50) * i / 20)) $((50 + (y - 50) * i / 20))
        sleep 0.05
    done
    sleep 0.5
    xdotool mouseup 1
    for _ in $(seq 100); do grep -q . "$log" && break; sleep 0.1; done
    kill "$drag_pid" 2>/dev/null || true
    wait "$drag_pid" 2>/dev/null || true
    grep -qx dropped "$log" || fail "the drop was not taken: $(cat "$log")"
}

# run KIND OUT: KIND is windows or linux; the files land in OUT.
run() {
    local kind=$1 out=$2 name
    mkdir -p "$out"
    if [ "$kind" = windows ]; then
        (cd "$out" && exec "$wine" "$exe" >"$work/$kind.log" 2>&1) &
        name=$("$wine" winepath -w "$out")'\'
    else
        (cd "$out" && QT_QPA_PLATFORM=xcb HOME=$work exec "$linux" >"$work/$kind.log" 2>&1) &
        name="$out/"
    fi
    app_pid=$!
    local wid
    wid=$(window_of "$app_pid" '^Kelvaro 2\.3$' 30)
    kill -0 "$app_pid" 2>/dev/null || fail "$kind: the program ended at start"
    [ -n "$wid" ] || fail "$kind: no main window"
    sleep 1
    xdotool windowfocus --sync "$wid" || true
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    local top
    top=$(canvas_top "$wid")
    [ -n "$top" ] || fail "$kind: no canvas found"
    cp "$work/shot.png" "$work/$kind-start.png"
    local cx=$X cy=$((Y + top))

    # The editing, then save and export.
    pose_frames "$wid" "$cx" "$cy"
    save_and_export "$wid" "${name}" "$out"

    # A project dragged onto the canvas opens (nothing is unsaved, so no question comes); its
    # three frames are exported in turn.
    drop_file "$work/dropped.kvr" $((cx + 200)) $((cy + 200)) "$work/$kind-drag.log"
    sleep 1
    # A drop leaves the dragging program in front, as on Windows: a click on the status bar's
    # empty end brings the keyboard back.
    xdotool mousemove $((X + WIDTH - 10)) $((Y + HEIGHT - 8)) click 1
    sleep 0.3
    xdotool windowfocus --sync "$wid" || true
    sleep 0.3
    xdotool key ctrl+e
    type_into '^Bilder exportieren$' "${name}dropped"
    for k in 0 1 2; do
        wait_for_file "$out/dropped${k}l.bmp" 480054
        wait_for_file "$out/dropped${k}r.bmp" 480054
    done
    xdotool windowfocus --sync "$wid" || true
    sleep 0.3
    import -window "$wid" "$work/$kind-end.png"

    # Quit through the menu: open "Datei", walk up to its last item, "Beenden". Everything is
    # saved, so no question comes.
    xdotool mousemove $((X + 20)) $((Y + 8)) click 1
    sleep 0.5
    xdotool key Up Return
    for _ in $(seq 150); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "$kind: still running after Beenden"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" = 0 ] || fail "$kind: exit code $status"
}

run windows "$work/windows"
run linux "$work/linux"

[ -n "${KELVARO_SHOTS:-}" ] && cp "$work"/*.png "$KELVARO_SHOTS"/

# The command line: three frames, keys a group leaves out read as 0.
cli="$work/Übung"
mkdir -p "$cli/windows" "$cli/linux"
three_frames >"$cli/walk.kvr"
for format in bmp png; do
    (cd "$cli" && "$wine" "$exe" --export windows/walk --format $format walk.kvr) >"$work/cli.log" 2>&1 ||
        fail "kelvaro.exe --export --format $format"
    "$linux" --export "$cli/linux/walk" --format $format "$cli/walk.kvr" >>"$work/cli.log" 2>&1 ||
        fail "kelvaro --export --format $format"
done
[ "$(ls "$cli/windows" | wc -l)" = 12 ] || fail "kelvaro.exe --export wrote $(ls "$cli/windows")"
# The Win32 desktop takes no options of Qt's: one of them is a wrong call, told before any
# window is made, and the help names none of them, nor what Windows has no names for.
status=0
(cd "$cli" && "$wine" "$exe" -style fusion walk.kvr) >"$work/cli.out" 2>"$work/cli.err" || status=$?
[ "$status" = 2 ] || fail "kelvaro.exe -style fusion ended with $status"
grep -q 'Unbekannte Option „-style“' "$work/cli.err" || fail "-style: $(cat "$work/cli.err")"
(cd "$cli" && "$wine" "$exe" --help) >"$work/cli.out" 2>"$work/cli.err" || fail "kelvaro.exe --help"
grep -q 'Aufruf: kelvaro' "$work/cli.out" || fail "kelvaro.exe --help: $(cat "$work/cli.out")"
if grep -qE 'Qt|Socket|Blockgerät' "$work/cli.out"; then fail "kelvaro.exe --help names what it has not"; fi
for f in "$cli"/linux/*; do
    cmp "$f" "$cli/windows/$(basename "$f")" || fail "--export: $(basename "$f") differs"
done
# Every seed of the project reader's fuzzing, broken ones too, through the command line: each
# call ends with the same status on both sides and leaves the same files, byte for byte.
mkdir -p "$work/seeds/windows" "$work/seeds/linux"
cp "$seeds"/*.kvr "$work/seeds/"
for seed in "$work"/seeds/*.kvr; do
    base=$(basename "$seed" .kvr)
    for call in "--export $base- --format bmp" "--export $base- --format png" "--gif $base.gif" \
        "--gif $base-mirrored.gif --mirror"; do
        read -r -a args <<<"$call"
        w=0 l=0
        (cd "$work/seeds/windows" && "$wine" "$exe" "${args[@]}" "../$base.kvr") >"$work/seed.log" 2>&1 ||
            w=$?
        (cd "$work/seeds/linux" && "$linux" "${args[@]}" "../$base.kvr") >>"$work/seed.log" 2>&1 || l=$?
        [ "$w" = "$l" ] || fail "$base.kvr, $call: kelvaro.exe ended with $w, kelvaro with $l"
    done
done
[ "$(ls "$work/seeds/windows")" = "$(ls "$work/seeds/linux")" ] ||
    fail "the seeds made other files: $(diff <(ls "$work/seeds/windows") <(ls "$work/seeds/linux"))"
seed_files=0
for f in "$work"/seeds/linux/*; do
    cmp "$f" "$work/seeds/windows/$(basename "$f")" || fail "seeds: $(basename "$f") differs"
    seed_files=$((seed_files + 1))
done
[ "$seed_files" -gt 0 ] || fail "the seeds made no files"

count=0
for f in "$work"/linux/*; do
    cmp "$f" "$work/windows/$(basename "$f")" || fail "$(basename "$f") differs"
    count=$((count + 1))
done
[ "$count" = 21 ] || fail "$count files written, expected the project and 20 pictures"
[ "$(ls "$work/windows" | wc -l)" = 21 ] || fail "the Windows program wrote other files"
# Nothing of the program's own in the registry: no settings, no paths, not even its name. The
# server writes the registry out when it stops.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
[ -s "$WINEPREFIX/user.reg" ] && [ -s "$WINEPREFIX/system.reg" ] || fail "no registry to look into"
if grep -il 'kelvaro' "$WINEPREFIX"/*.reg >/dev/null; then
    fail "the registry names the program: $(grep -i -B3 'kelvaro' "$WINEPREFIX"/*.reg | head -20)"
fi
echo "windows smoke test passed ($width-bit): $count files of the window, 12 of --export and" \
    "$seed_files of the seeds' --export and --gif byte for byte alike"
