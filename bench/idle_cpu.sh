#!/usr/bin/env bash
# Measures the CPU the real program spends idling with projects of 1, 1,000 and 20,000 frames
# (and with 1 frame again after the large one), and while the preview plays at 20 frames a
# second. Each figure stands next to a bare Qt loop with a 2 ms timer (bench/idle/), measured in
# the window just before it in the same run, and the ratio of the two.
#
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS] [ROUNDS]
#
# BUILD_DIR is a build configured with -DKELVARO_BUILD_BENCH=ON (default: build); SECONDS the
# length of each measuring window (default: 10); ROUNDS how often the bare loop and the program
# are measured in turn for each figure (default: 3). Needs Xvfb and xdotool; the 20,000-frame
# project takes about 10 GB of memory. CPU is utime + stime from /proc/PID/stat (all threads),
# in percent of one core; the finer figure in brackets sums the threads' run time from
# /proc/PID/task/*/schedstat over the same window.
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
rounds=${3:-3}
program=$build/bin/kelvaro
bare=$build/bench/bare_qt_loop
for f in "$program" "$bare"; do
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
# n frames of the default pose whose arms swing a little from frame to frame; offsets and the
# anchors of the lower limbs follow from angle and length as the editor computes them.
make_project() {
    awk -v frames="$1" 'BEGIN {
        split("190 185 170 175 175 178 185 182 180 0 0", angle, " ")
        split("70 65 70 65 75 70 75 70 130 130 65", len, " ")
        split("70 65 70 65 75 70 75 70 0 0 0", maxlen, " ")
        split("200 0 200 0 200 0 200 0 200 200 200", ax, " ")
        split("90 0 90 0 220 0 220 0 90 220 90", ay, " ")
        pi = atan2(0, -1)
        for (f = 0; f < frames; f++) {
            printf "[Image%d]\r\n", f
            for (i = 1; i <= 11; i++) {
                a = angle[i]
                if (i <= 4) a += (f % 40) - 20
                x = len[i] * sin(a * pi / 180); y = -len[i] * cos(a * pi / 180)
                tx[i] = ax[i]; ty[i] = ay[i]
                if (i == 2 || i == 4 || i == 6 || i == 8) { tx[i] = tipx[i - 1]; ty[i] = tipy[i - 1] }
                tipx[i] = int(tx[i] + x + (x < 0 ? -0.5 : 0.5)); tipy[i] = int(ty[i] + y + (y < 0 ? -0.5 : 0.5))
                printf "L\344nge%d = %d\r\nMaxL\344nge%d = %d\r\nWinkel%d = %d\r\n", i - 1, len[i], i - 1, maxlen[i], i - 1, a
                printf "X%d = %d\r\nY%d = %d\r\n", i - 1, int(x + (x < 0 ? -0.5 : 0.5)), i - 1, int(y + (y < 0 ? -0.5 : 0.5))
                printf "X_Fest%d = %d\r\nY_Fest%d = %d\r\n", i - 1, tx[i], i - 1, ty[i]
            }
        }
    }' >"$work/p$1.kvr"
}
for n in 1 1000 20000; do make_project "$n"; done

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
stat_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
run_nanos() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# Prints "percent fine-percent" for the process over the window.
measure() {
    local pid=$1 window=$2 t0 n0 t1 n1
    t0=$(stat_ticks "$pid"); n0=$(run_nanos "$pid")
    sleep "$window"
    t1=$(stat_ticks "$pid"); n1=$(run_nanos "$pid")
    awk -v t="$((t1 - t0))" -v n="$((n1 - n0))" -v hz="$ticks_per_second" -v s="$window" \
        'BEGIN { printf "%.2f %.2f\n", 100 * t / hz / s, 100 * n / 1e9 / s }'
}

# Waits until the program has been quiet (< 20 % of a core) for two half seconds in a row.
wait_quiet() {
    local pid=$1 quiet=0 busy
    for _ in $(seq 1200); do
        busy=$(measure "$pid" 0.5 | cut -d' ' -f1)
        if awk -v b="$busy" 'BEGIN { exit !(b < 20) }'; then
            quiet=$((quiet + 1))
            [ "$quiet" -ge 2 ] && return 0
        else
            quiet=0
        fi
    done
    fail "the program did not come to rest"
}

rss_mb() { awk '/^VmRSS/ { printf "%d", $2 / 1024 }' "/proc/$1/status"; }

printf '%-34s %16s %16s %7s %9s\n' "what" "kelvaro %core" "bare loop %core" "ratio" "RSS MB"
# One line: the bare loop and the program measured in turn, `rounds` windows each, summed.
report() {
    local what=$1 b p sums
    sums="0 0 0 0"
    for _ in $(seq "$rounds"); do
        b=$(measure "$bare_pid" "$seconds")
        p=$(measure "$app_pid" "$seconds")
        sums=$(awk -v s="$sums" -v b="$b" -v p="$p" 'BEGIN {
            split(s, ss, " "); split(b, bb, " "); split(p, pp, " ")
            print ss[1] + pp[1], ss[2] + pp[2], ss[3] + bb[1], ss[4] + bb[2] }')
    done
    awk -v what="$what" -v s="$sums" -v r="$rounds" -v rss="$(rss_mb "$app_pid")" 'BEGIN {
        split(s, ss, " ")
        ratio = ss[3] > 0 ? ss[1] / ss[3] : 0
        printf "%-34s %6.2f (%6.2f) %6.2f (%6.2f) %6.2f x %8d\n", what, ss[1] / r, ss[2] / r,
               ss[3] / r, ss[4] / r, ratio, rss
    }'
}

"$bare" >"$work/bare.log" 2>&1 &
bare_pid=$!
pids+=("$bare_pid")
HOME=$work "$program" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
sleep 1
kill -0 "$bare_pid" 2>/dev/null || fail "the bare loop ended at start: $(cat "$work/bare.log")"

main=""
for _ in $(seq 300); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended at start"
    main=$(xdotool search --name '^Kelvaro 2\.3$' 2>/dev/null | head -n1) && [ -n "$main" ] && break
    sleep 0.1
done
[ -n "$main" ] || fail "no main window"
wait_quiet "$app_pid"

# Loads a project through the file dialog, as a user does, and waits until it is in: a long
# load shows its progress box (titled like the dialog) until the last picture is made.
load() {
    local path=$1 frames=$2 dialog box=""
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    xdotool key ctrl+o
    dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Projekt laden$' | head -n1) ||
        fail "no load dialog"
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    sleep 0.3
    xdotool type --delay 2 "$path"
    xdotool key Return
    if [ "$frames" -ge 100 ]; then
        for _ in $(seq 3000); do
            box=$(xdotool search --onlyvisible --name '^Projekt laden$' 2>/dev/null | grep -vx "$dialog" | head -n1) || true
            [ -n "$box" ] && break
            sleep 0.2
        done
        [ -n "$box" ] || fail "no progress while loading $path"
        while xdotool search --onlyvisible --name '^Projekt laden$' 2>/dev/null | grep -qx "$box"; do
            sleep 0.5
        done
    fi
    wait_quiet "$app_pid"
}

report "idle, 1 frame (start-up)"
load "$work/p1000.kvr" 1000
report "idle, 1,000 frames"
load "$work/p20000.kvr" 20000
report "idle, 20,000 frames"
load "$work/p1.kvr" 1
report "idle, 1 frame after 20,000"

# The preview plays a 1,000-frame project at its preset 20 frames a second for 50 s.
load "$work/p1000.kvr" 1000
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key ctrl+v
preview=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vorschau$' | head -n1) ||
    fail "no preview"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$preview")"
xdotool mousemove $((X + 20)) $((Y + 440)) click 1
sleep 1
report "preview playing at 20 fps"
