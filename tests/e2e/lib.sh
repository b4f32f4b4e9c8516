# What the end-to-end runs share; each sources it after setting `work` (its own temporary
# folder). A run that wants another `fail` than the one below defines its own.

# Ends what a run started, whatever step it stopped at: the program under test (app_pid), Wine's
# server of the run's prefix, the X server (xvfb_pid); then removes the run's folder.
end_run() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "${WINEPREFIX:-}" ] && { wineserver -k 2>/dev/null || true; }
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}

# Starts an X server of the run's own, which picks a free display itself and names it, so that
# two runs side by side never share one. -noreset: by default the server resets when its last
# client leaves, and a program starting right after a probe has left could find it resetting.
# Sets xvfb_pid and DISPLAY.
start_private_x() {
    local screen=${1:-1280x1024x24}
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$work/display")"
}

# wait_for_file PATH [SIZE]: until the file exists (with exactly SIZE bytes when given).
wait_for_file() {
    for _ in $(seq 200); do
        if [ -f "$1" ] && { [ -z "${2:-}" ] || [ "$(stat -c %s "$1")" = "$2" ]; }; then return 0; fi
        sleep 0.1
    done
    fail "missing or wrong size: $1"
}

# window_of PID NAME SECONDS: the visible window NAME (a pattern) once it is shown, while the
# process PID runs; nothing if it did not come.
window_of() {
    local pid=$1 wid=""
    for _ in $(seq $(($3 * 10))); do
        kill -0 "$pid" 2>/dev/null || return 0
        wid=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -n1) &&
            [ -n "$wid" ] && break
        sleep 0.1
    done
    echo "$wid"
}

# canvas_top WINDOW: the first row of the window, from the top, whose pixel at x = 5 is white
# after a row that was not: the editor canvas below the menu bar and the toolbar, whose heights
# the desktops choose. Leaves the window's shot in $work/shot.png. awk reads to the end, so that
# the writer before it never meets a closed pipe.
canvas_top() {
    import -window "$1" "$work/shot.png"
    convert "$work/shot.png" -crop 1x120+5+0 txt:- |
        awk 'NR > 1 && !found { split($1, at, "[,:]"); white = ($3 == "#FFFFFF");
                                if (white && seen) found = at[2]; if (!white) seen = 1 }
             END { print found }'
}

# type_into NAME TEXT: into the box or dialog NAME (a pattern) once it shows, then Enter.
type_into() {
    local dialog
    dialog=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n1) ||
        fail "no window $1"
    xdotool windowfocus --sync "$dialog" || true
    sleep 0.5
    [ -z "$2" ] || xdotool type --delay 5 "$2"
    xdotool key Return
    sleep 1
}

# pose_frames WINDOW CX CY: the editing every smoke run makes in the window whose editor canvas
# begins at screen point (CX, CY): the left forearm dragged up, a right click for a new frame,
# the other forearm dragged, five frames in between. AFTER_DRAG, when set, runs after the first
# drag (a shot of the canvas, say).
pose_frames() {
    local wid=$1 cx=$2 cy=$3
    # The hand of the left arm is at canvas (182, 224).
    xdotool mousemove $((cx + 182)) $((cy + 224)) mousedown 1
    sleep 0.2
    xdotool mousemove $((cx + 250)) $((cy + 200))
    sleep 0.2
    xdotool mousemove $((cx + 300)) $((cy + 170))
    sleep 0.4
    xdotool mouseup 1
    sleep 0.3
    [ -z "${AFTER_DRAG:-}" ] || "$AFTER_DRAG"
    xdotool mousemove $((cx + 100)) $((cy + 350)) click 3
    sleep 0.5
    xdotool mousemove $((cx + 218)) $((cy + 224)) mousedown 1
    sleep 0.2
    xdotool mousemove $((cx + 260)) $((cy + 300))
    sleep 0.4
    xdotool mouseup 1
    sleep 0.3
    xdotool key shift+b
    type_into '^Bilderserie erstellen$' ""
    xdotool windowfocus --sync "$wid" || true
    sleep 0.3
}

# save_and_export WINDOW PREFIX OUT: after pose_frames, Strg+S as PREFIX"walk" and Strg+E as
# PREFIX"out" (PREFIX the folder OUT as the program names it), and waits for walk.kvr and the
# fourteen pictures of the seven frames in OUT.
save_and_export() {
    local wid=$1 prefix=$2 out=$3 k
    xdotool key ctrl+s
    type_into '^Projekt speichern$' "${prefix}walk"
    wait_for_file "$out/walk.kvr"
    xdotool windowfocus --sync "$wid" || true
    sleep 0.3
    xdotool key ctrl+e
    type_into '^Bilder exportieren$' "${prefix}out"
    for k in 0 1 2 3 4 5 6; do
        wait_for_file "$out/out${k}l.bmp" 480054
        wait_for_file "$out/out${k}r.bmp" 480054
    done
    xdotool windowfocus --sync "$wid" || true
    sleep 0.3
}

# A project of three frames whose bones all differ; keys a group leaves out read as 0.
three_frames() {
    for g in 0 1 2; do
        printf '[Image%d]\r\n' "$g"
        for b in 0 1 2 3 4 5 6 7 8 9 10; do
            printf 'L\xe4nge%d = %d\r\nWinkel%d = %d\r\nX_Fest%d = 200\r\nY_Fest%d = %d\r\n' \
                "$b" $((40 + 5 * b)) "$b" $((30 * b + 45 * g)) "$b" "$b" $((100 + 10 * b))
        done
    done
}

# Ends the run as failed: the reason, then every log in the run's folder, each line behind the
# name of its file.
declare -F fail >/dev/null || fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -f "$log" ] && sed "s|^|$(basename "$log"): |" "$log" >&2
    done
    exit 1
}

# start_wine_prefix LOADER: the run's own prefix (WINEPREFIX) made by the loader of the program's
# width. A fresh prefix takes a while to set up; the server kept running makes every start after
# it quick.
start_wine_prefix() {
    mkdir -p "$WINEPREFIX"
    wineserver -p
    "$1" wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot"
}
