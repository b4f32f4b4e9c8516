#!/usr/bin/env bash
# Counts what the real program costs while nothing happens: wake-ups (voluntary context switches
# of all its threads, from /proc/PID/task/*/status) and CPU, with 1 frame and with 20,000 frames
# at rest, with the preview open and stopped, and while the preview plays at 20 frames a second.
# Beside each figure stands a plain Qt program measured over the same window: a window at rest
# (bench/idle/plain_qt_window.cpp), and for the playing preview one that shows a 400 x 400
# picture 20 times a second. A wake-up count does not depend on how busy or fast the machine
# is, unlike a CPU share.
#
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR is a build configured with -DKELVARO_BUILD_BENCH=ON (default: build); SECONDS the
# length of each measuring window (default: 10). Needs Xvfb and xdotool. Before each window the
# keyboard focus is put on a canvas with a plain left click on an empty spot, so that no text
# caret blinks.
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
program=$build/bin/kelvaro
plain=$build/bench/plain_qt_window
for f in "$program" "$plain"; do
    [ -x "$f" ] || { echo "missing $f: build with -DKELVARO_BUILD_BENCH=ON" >&2; exit 1; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    { echo "needs Xvfb and xdotool" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# --- Projects ------------------------------------------------------------------------------
# make_project N STEP FILE (bench/make_project.sh).
source "$(dirname "${BASH_SOURCE[0]}")/make_project.sh"
for n in 1000 20000; do make_project "$n" 1 "$work/p$n.kvr"; done

# --- Desktop -------------------------------------------------------------------------------
# Xvfb picks a free display itself and names it, so that runs beside other X servers never
# share one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
for _ in $(seq 150); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# --- Measuring -----------------------------------------------------------------------------
ticks_per_second=$(getconf CLK_TCK)

# "tid name switches" for every thread of the process.
switches() {
    local pid=$1 task
    for task in /proc/"$pid"/task/*; do
        awk -v tid="${task##*/}" '/^Name:/ { name = $2 } /^voluntary_ctxt_switches:/ { n = $2 }
            END { print tid, name, n }' "$task/status" 2>/dev/null || true
    done
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Measures both processes over one window. Prints "wakeups/s cpu% per-thread-list" for each, on
# two lines: the program first, then the yardstick.
measure_pair() {
    local app=$1 ref=$2 a0 r0 at0 rt0 a1 r1 at1 rt1
    a0=$(switches "$app"); r0=$(switches "$ref"); at0=$(cpu_ticks "$app"); rt0=$(cpu_ticks "$ref")
    sleep "$seconds"
    a1=$(switches "$app"); r1=$(switches "$ref"); at1=$(cpu_ticks "$app"); rt1=$(cpu_ticks "$ref")
    rates "$a0" "$a1" "$((at1 - at0))"
    rates "$r0" "$r1" "$((rt1 - rt0))"
}

# Wake-ups per second of all threads (threads started meanwhile count from 0), the CPU share,
# and the threads that woke, busiest first.
rates() {
    awk -v before="$1" -v after="$2" -v ticks="$3" -v hz="$ticks_per_second" -v s="$seconds" 'BEGIN {
        n = split(before, lines, "\n")
        for (i = 1; i <= n; i++) { split(lines[i], f, " "); old[f[1]] = f[3] }
        n = split(after, lines, "\n")
        total = 0; list = ""
        for (i = 1; i <= n; i++) {
            split(lines[i], f, " ")
            d = f[3] - (f[1] in old ? old[f[1]] : 0)
            total += d
            if (d > 0) list = list sprintf(" %s:%.1f", f[2], d / s)
        }
        printf "%.1f %.2f%s\n", total / s, 100 * ticks / hz / s, list
    }'
}

focus_canvas() {
    # An empty spot of the editor canvas, away from the figure: a press and a release there
    # change no pose, and no text field keeps the keyboard.
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove $((X + 20)) $((Y + 420)) click 1
    xdotool mousemove $((X + 600)) $((Y + 600))
}

start_program() {
    HOME=$work "$program" "$@" >"$work/app.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    main=""
    for _ in $(seq 3000); do
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended at start: $(cat "$work/app.log")"
        main=$(xdotool search --onlyvisible --name '^Kelvaro 2\.3$' 2>/dev/null | head -n1) && [ -n "$main" ] && break
        sleep 0.2
    done
    [ -n "$main" ] || fail "no main window"
    # A large project is loaded behind a progress box: wait until it is gone and the CPU rests.
    local last=-1 now
    for _ in $(seq 600); do
        now=$(cpu_ticks "$app_pid")
        [ "$now" -eq "$last" ] && break
        last=$now
        sleep 1
    done
    focus_canvas
    sleep 1
}
stop_program() { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }

start_reference() {
    "$plain" "$@" >"$work/plain.log" 2>&1 &
    ref_pid=$!
    pids+=("$ref_pid")
    sleep 1
    kill -0 "$ref_pid" 2>/dev/null || fail "the plain window ended at start: $(cat "$work/plain.log")"
}
stop_reference() { kill "$ref_pid" 2>/dev/null || true; wait "$ref_pid" 2>/dev/null || true; }

printf '%-30s %12s %8s %14s %8s  %s\n' "state" "wake-ups/s" "%core" "plain Qt /s" "%core" "kelvaro's threads that woke (/s)"
report() {
    local what=$1 out app ref
    out=$(measure_pair "$app_pid" "$ref_pid")
    app=$(sed -n 1p <<<"$out"); ref=$(sed -n 2p <<<"$out")
    read -r aw ac athreads <<<"$app"
    read -r rw rc _ <<<"$ref"
    printf '%-30s %12s %8s %14s %8s  %s\n' "$what" "$aw" "$ac" "$rw" "$rc" "${athreads:-none}"
}

start_reference
start_program
report "at rest, 1 frame"
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key ctrl+v
preview=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vorschau$' | head -n1) ||
    fail "no preview"
sleep 1
focus_canvas
sleep 1
report "preview open, stopped"
stop_program

start_program "$work/p20000.kvr"
report "at rest, 20,000 frames"
stop_program
stop_reference

# The preview plays a 1,000-frame project at its preset 20 frames a second for 50 s.
start_reference --fps 20
start_program "$work/p1000.kvr"
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key ctrl+v
preview=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vorschau$' | head -n1) ||
    fail "no preview"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$preview")"
xdotool mousemove $((X + 20)) $((Y + 440)) click 1
xdotool mousemove $((X + 600)) $((Y + 600))
sleep 1
report "preview playing at 20 fps"
stop_program
stop_reference
