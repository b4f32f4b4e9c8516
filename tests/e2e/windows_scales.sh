#!/usr/bin/env bash
# kelvaro.exe under Wine at the display scales Windows offers (100, 125, 150 and 200 %, as Wine's
# LogPixels 96, 120, 144 and 192): the same drag, aimed at the same picture pixels, saves the
# same project at every scale, and the same as the Linux program's.
#   tests/e2e/windows_scales.sh build/windows/bin/kelvaro.exe build/release/bin/kelvaro
set -Eeuo pipefail

exe=$(realpath "$1")
linux=$(realpath "$2")
wine=${KELVARO_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
trap end_run EXIT
trap 'fail "line $LINENO: a step failed"' ERR

start_private_x 1600x1200x24
start_wine_prefix "$wine"
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# The first row of the first run of 100 white rows at x = 8: the editor canvas, below the title
# bar Wine draws, the menu bar (white in some themes) and the toolbar.
canvas_top() {
    import -window "$1" "$work/shot.png"
    convert "$work/shot.png" -crop 1x600+8+0 txt:- |
        awk 'NR > 1 && !found { split($1, at, "[,:]");
                                if ($3 != "#FFFFFF") start = -1;
                                else if (start < 0) start = at[2];
                                if (start >= 0 && at[2] - start >= 100) found = start }
             BEGIN { start = -1 } END { print found }'
}

# The first white column of the shot's row TOP + 2: where the canvas starts inside the frame
# Wine draws around a window of its own.
canvas_left() {
    convert "$work/shot.png" -crop 40x1+0+$(($1 + 2)) txt:- |
        awk 'NR > 1 && !found { split($1, at, "[,:]"); if ($3 == "#FFFFFF") found = at[1] + 0 }
             END { print found }'
}

# A picture pixel's place at the scale: the monitor pixel under the middle of its enlarged area.
at_scale() {
    echo $(((2 * $1 + 1) * $2 / 192))
}

# drag KIND DPI OUT: the left forearm's hand dragged up and to the right, then saved as
# OUT/walk.kvr.
drag() {
    local kind=$1 dpi=$2 out=$3 name wid
    mkdir -p "$out"
    if [ "$kind" = windows ]; then
        (cd "$out" && exec "$wine" "$exe" >"$work/$kind-$dpi.log" 2>&1) &
        name=$(winepath -w "$out")'\'
    else
        (cd "$out" && QT_QPA_PLATFORM=xcb HOME=$work exec "$linux" >"$work/$kind.log" 2>&1) &
        name="$out/"
    fi
    app_pid=$!
    wid=$(window_of "$app_pid" '^Kelvaro 2\.3$' 30)
    kill -0 "$app_pid" 2>/dev/null || fail "$kind at $dpi: the program ended at start"
    [ -n "$wid" ] || fail "$kind at $dpi: no main window"
    sleep 1
    xdotool windowfocus --sync "$wid" || true
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    local top left
    top=$(canvas_top "$wid")
    [ -n "$top" ] || fail "$kind at $dpi: no canvas found"
    left=$(canvas_left "$top")
    [ -n "${KELVARO_SHOTS:-}" ] && cp "$work/shot.png" "$KELVARO_SHOTS/$kind-$dpi.png"
    local cx=$((X + left)) cy=$((Y + top))
    xdotool mousemove $((cx + $(at_scale 182 "$dpi"))) $((cy + $(at_scale 224 "$dpi"))) mousedown 1
    sleep 0.2
    xdotool mousemove $((cx + $(at_scale 250 "$dpi"))) $((cy + $(at_scale 200 "$dpi")))
    sleep 0.2
    xdotool mousemove $((cx + $(at_scale 300 "$dpi"))) $((cy + $(at_scale 170 "$dpi")))
    sleep 0.4
    xdotool mouseup 1
    sleep 0.3
    xdotool key ctrl+s
    local dialog
    dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Projekt speichern$' | head -n1) ||
        fail "$kind at $dpi: no save dialog"
    xdotool windowfocus --sync "$dialog" || true
    sleep 0.5
    xdotool type --delay 5 "${name}walk"
    xdotool key Return
    wait_for_file "$out/walk.kvr"
    sleep 0.5
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

drag linux 96 "$work/linux"
[ -n "${KELVARO_SHOTS:-}" ] && cp "$work/linux/walk.kvr" "$KELVARO_SHOTS/walk-linux.kvr"
grep -q $'^Winkel1 = 1[0-9][0-9]\r$' "$work/linux/walk.kvr" && fail "the drag did not turn the forearm"
for dpi in 96 120 144 192; do
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    # Wine takes the scale from LogPixels when it starts.
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wineserver -p
    drag windows "$dpi" "$work/windows-$dpi"
    [ -n "${KELVARO_SHOTS:-}" ] && cp "$work/windows-$dpi/walk.kvr" "$KELVARO_SHOTS/walk-$dpi.kvr"
    cmp "$work/linux/walk.kvr" "$work/windows-$dpi/walk.kvr" ||
        fail "at $dpi DPI the drag saved another project than the Linux program's"
done
echo "display scales: the same project at 96, 120, 144 and 192 DPI and on Linux"
