#!/usr/bin/env bash
# What a long project costs the real program, each figure beside a yardstick of the same run:
#
#   start     milliseconds from starting `kelvaro PROJECT.kvr` until the loaded window answers
#             input, for projects of 1, 1,000 and 20,000 Frames: Strg+S is pressed on the main
#             window every 50 ms and the clock stops when the "Projekt speichern" dialog shows
#             (as in bench/windows_load.sh; a progress box is modal, so a window still loading
#             takes no shortcut). Yardstick: the one-Frame start of the same program in the
#             same round. Goals: 1,000 Frames at most 2 x, 20,000 at most 8 x.
#   memory    VmRSS and VmHWM (/proc/PID/status) at that moment, in MB above the one-Frame
#             project of the same round. Goal: 20,000 Frames at most 100 MB above.
#   series    a project of two different poses is loaded (a load selects its last Frame, so
#             the second one is current), "Bilderserie erstellen" (Umschalt+B) is asked for
#             20,000 in its input box, and the clock runs from Enter until the window answers
#             Strg+S again; the progress box is modal, so the probe cannot answer before it
#             closes, and no title has to be told apart from the input box's (both are named
#             "Bilderserie erstellen"). The project is then saved from that dialog and must
#             hold 20,002 Frames. Yardstick: the one-Frame start. Goal: at most 40 x. The
#             resident memory after it is printed too.
#   png       `kelvaro --export DIR/f --format png` of the largest project (40,000 files), wall
#             time. Yardstick: the same number of files of the very same sizes written by one
#             awk process into a fresh folder beside it and each fsynced (coreutils `sync FILE...`
#             calls fsync on every file, and on the folder), which is what the program must do
#             at least: its own files are fsynced and renamed one by one. Printed as the ratio.
#   gif       `kelvaro --gif out.gif` of the largest project, wall time. Yardstick: the same
#             program's GIFs of one Frame and of a project one twentieth as long (1,000
#             Frames) in the same round, drawn on to the largest size as a straight line (the
#             one-Frame GIF is the start and the file, the difference the cost of each further
#             Frame): 1 x is a long project costing per Frame what a short one costs. Below
#             500 Frames the short GIF is mostly the start, and no ratio is printed.
#             The BMPs of the same Frames would be the yardstick bench/export_bench.cpp uses,
#             but 40,000 of them are 19 GB of writes a round; and a GIF is mostly drawing and
#             packing, which raw writes of its few bytes would not show.
#             The peak memory (VmHWM, read while it runs) of both exports is printed beside.
#
# Usage:
#   bench/large_project.sh BUILD_OR_BINARY [--compare OTHER_BINARY] [ROUNDS]
#     BUILD_OR_BINARY  a build folder (its bin/kelvaro) or the program itself, Release builds
#     --compare OTHER  measures OTHER too, alternately with the first one (which goes first
#                      changes from round to round), one program running at a time, and prints
#                      the two side by side with the ratio OTHER / first
#     ROUNDS           default 3; every figure is the median of the rounds (ratios are the
#                      median of each round's own ratio)
#   Environment:
#     KELVARO_BENCH_SIZES     project sizes for start and memory (default "1 1000 20000"; 1 is
#                             always added: it is the yardstick); the largest one is exported
#     KELVARO_BENCH_SERIES    Frames the series makes (default 20000)
#     KELVARO_BENCH_MEASURES  which of "start series png gif" to run (default all)
#
# Needs Xvfb and xdotool. The X server is a private one, which picks a free display itself.
# Programs that keep every Frame's pictures need about 10 GB at 20,000 Frames: only one runs at
# a time. Everything started here is ended on exit, whatever step failed.
set -euo pipefail

usage() {
    echo "usage: $0 BUILD_OR_BINARY [--compare OTHER_BINARY] [ROUNDS]" >&2
    exit 2
}

program_of() {
    local path=$1
    [ -d "$path" ] && path=$path/bin/kelvaro
    [ -x "$path" ] && [ -f "$path" ] || { echo "no program at $1" >&2; exit 2; }
    realpath "$path"
}

binaries=()
rounds=3
while [ $# -gt 0 ]; do
    case $1 in
        --compare) [ $# -ge 2 ] || usage; compare=$(program_of "$2"); shift 2 ;;
        -h|--help) usage ;;
        *)
            if [ ${#binaries[@]} -eq 0 ]; then
                binaries+=("$(program_of "$1")")
            elif [[ $1 =~ ^[1-9][0-9]*$ ]]; then
                rounds=$1
            else
                usage
            fi
            shift
            ;;
    esac
done
[ ${#binaries[@]} -eq 1 ] || usage
[ -n "${compare:-}" ] && binaries+=("$compare")

read -r -a sizes <<<"${KELVARO_BENCH_SIZES:-1 1000 20000}"
for s in "${sizes[@]}"; do [[ $s =~ ^[1-9][0-9]*$ ]] || { echo "bad size $s" >&2; exit 2; }; done
# The one-Frame project first: every other start is measured against it.
mapfile -t sizes < <(printf '%s\n' 1 "${sizes[@]}" | sort -n -u)
largest=${sizes[-1]}
series_count=${KELVARO_BENCH_SERIES:-20000}
measures=" ${KELVARO_BENCH_MEASURES:-start series png gif} "
gif_small=$((largest / 20 > 0 ? largest / 20 : 1))
measuring() { [[ $measures == *" $1 "* ]]; }

for tool in Xvfb xdotool awk sync; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvaro-large.XXXXXX")
xvfb_pid=""
app_pid=""
# Ends the running program and waits until it is gone, the kill signal after 20 s: a program
# holding 10 GB takes a moment to give it back, and the next one must not start beside it.
stop_program() {
    [ -n "$app_pid" ] || return 0
    kill "$app_pid" 2>/dev/null || true
    for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}
cleanup() {
    stop_program
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
fail() {
    echo "FAIL: $*" >&2
    [ -s "$work/app.log" ] && sed 's/^/program: /' "$work/app.log" >&2
    exit 1
}

# --- Projects ------------------------------------------------------------------------------
# make_project N STEP FILE (bench/make_project.sh).
source "$(dirname "${BASH_SOURCE[0]}")/make_project.sh"
for n in "${sizes[@]}" "$gif_small"; do [ -f "$work/p$n.kvr" ] || make_project "$n" 1 "$work/p$n.kvr"; done
# Poses 20 degrees apart, so that every in-between differs from its neighbours.
make_project 2 20 "$work/two.kvr"

# --- Desktop -------------------------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
for _ in $(seq 150); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
mkdir -p "$work/home"

# --- Measuring -----------------------------------------------------------------------------
now_us() { echo "${EPOCHREALTIME/./}"; }

# The main window's title is the first line of the program's --version, as a pattern.
title_pattern() {
    local title
    title=$("$1" --version | head -n1)
    printf '^%s$' "$(sed 's/[][\.*^$?+(){}|/]/\\&/g' <<<"$title")"
}

# "VmRSS VmHWM" of the program, in kB.
memory_of() {
    awk '/^VmRSS:/ { rss = $2 } /^VmHWM:/ { hwm = $2 } END { print rss + 0, hwm + 0 }' \
        "/proc/$1/status"
}

launch() {
    HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=xcb \
        "$1" "$2" >"$work/app.log" 2>&1 &
    app_pid=$!
}

# Presses Strg+S on the main window every 50 ms until the save dialog shows; prints its window.
# Gives up after LIMIT seconds (default 600).
until_answering() {
    local pattern=$1 limit=${2:-600} deadline wid="" dialog
    deadline=$((SECONDS + limit))
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
        [ -n "$wid" ] || wid=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1) || true
        if [ -n "$wid" ]; then
            xdotool key --window "$wid" ctrl+s 2>/dev/null || true
            dialog=$(xdotool search --onlyvisible --name '^Projekt speichern$' 2>/dev/null | head -n1) || true
            if [ -n "$dialog" ]; then
                echo "$dialog"
                return 0
            fi
        fi
        sleep 0.05
    done
    fail "the window did not answer within $limit s"
}

# Closes the save dialog the probe opened. On a busy machine a key can reach the dialog before
# it takes the focus and be lost, so Escape is sent to the dialog itself, and again until it
# has gone.
dismiss() {
    for _ in 1 2 3 4 5; do
        xdotool windowfocus --sync "$1" 2>/dev/null || true
        xdotool key --window "$1" Escape 2>/dev/null || true
        for _ in $(seq 20); do
            xdotool search --onlyvisible --name '^Projekt speichern$' >/dev/null 2>&1 || return 0
            sleep 0.1
        done
    done
    fail "window Projekt speichern stayed"
}


# Results: one line "KEY PROGRAM ROUND VALUE" each, programs counted from 1 and 0 for a
# yardstick of no program.
results=$work/results
: >"$results"
record() { echo "$1 $2 $3 $4" >>"$results"; }
# The programs' index in the shell's arrays counts from 0.
record_of() { record "$1" $(($2 + 1)) "$3" "$4"; }

measure_start() {
    local p=$1 r=$2 n=$3 t0 t1 mem
    t0=$(now_us)
    launch "${binaries[p]}" "$work/p$n.kvr"
    until_answering "${titles[p]}" >/dev/null
    t1=$(now_us)
    mem=$(memory_of "$app_pid")
    stop_program
    record_of "start.$n" "$p" "$r" $(((t1 - t0) / 1000))
    record_of "rss.$n" "$p" "$r" "${mem% *}"
    record_of "hwm.$n" "$p" "$r" "${mem#* }"
}

measure_series() {
    local p=$1 r=$2 dialog box t0 t1 mem frames
    launch "${binaries[p]}" "$work/two.kvr"
    dialog=$(until_answering "${titles[p]}" 60)
    dismiss "$dialog"
    local wid
    wid=$(xdotool search --onlyvisible --name "${titles[p]}" | head -n1)
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    sleep 0.2
    xdotool key shift+b
    box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Bilderserie erstellen$' | head -n1) ||
        fail "no input box for the series"
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    sleep 0.2
    # The field comes with a preset and the caret after it: select it all and type over it.
    xdotool key ctrl+a
    xdotool type --delay 10 "$series_count"
    sleep 0.2
    t0=$(now_us)
    xdotool key Return
    dialog=$(until_answering "${titles[p]}" 900)
    t1=$(now_us)
    mem=$(memory_of "$app_pid")
    # What was made is checked outside the clock: saved from the same dialog, read back.
    rm -f "$work/series.kvr"
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    sleep 0.3
    xdotool type --delay 5 "$work/series.kvr"
    xdotool key Return
    for _ in $(seq 1200); do [ -f "$work/series.kvr" ] && break; sleep 0.1; done
    [ -f "$work/series.kvr" ] || fail "the series was not saved"
    stop_program
    frames=$(grep -c '^\[Image' "$work/series.kvr" || true)
    [ "$frames" = $((series_count + 2)) ] ||
        fail "the series made $frames Frames in all, not $((series_count + 2))"
    record_of series "$p" "$r" $(((t1 - t0) / 1000))
    record_of series_rss "$p" "$r" "${mem% *}"
    record_of series_hwm "$p" "$r" "${mem#* }"
}

# run_cli PROGRAM ARGS...: runs a command-line export of the program, reading its peak memory
# while it runs; sets cli_ms and cli_peak (kB). Not in a subshell: the cleanup must know the
# process, which a background job of this shell would outlive on an interrupt.
run_cli() {
    local t0 t1 h status=0
    cli_peak=0
    sync
    t0=$(now_us)
    "$@" >"$work/app.log" 2>&1 &
    app_pid=$!
    while kill -0 "$app_pid" 2>/dev/null; do
        h=$(awk '/^VmHWM:/ { print $2 }' "/proc/$app_pid/status" 2>/dev/null) || true
        [ -n "$h" ] && cli_peak=$h
        sleep 0.1
    done
    wait "$app_pid" || status=$?
    t1=$(now_us)
    app_pid=""
    [ "$status" = 0 ] || fail "$* ended with $status"
    cli_ms=$(((t1 - t0) / 1000))
}

measure_png() {
    local p=$1 r=$2
    rm -rf "$work/png"
    mkdir "$work/png"
    run_cli "${binaries[p]}" --export "$work/png/f" --format png "$work/p$largest.kvr"
    [ "$(find "$work/png" -type f | wc -l)" = $((2 * largest)) ] || fail "the PNG export is incomplete"
    [ -s "$work/png.sizes" ] || find "$work/png" -type f -printf '%s\n' >"$work/png.sizes"
    rm -rf "$work/png"
    record_of png "$p" "$r" "$cli_ms"
    record_of png_hwm "$p" "$r" "$cli_peak"
}

# The same number of files of the same sizes, written by one process and each fsynced.
measure_raw_writes() {
    local r=$1 t0 t1
    rm -rf "$work/raw"
    mkdir "$work/raw"
    sync
    t0=$(now_us)
    awk -v dir="$work/raw" 'BEGIN { block = "x"; while (length(block) < 65536) block = block block }
        {
            name = dir "/f" NR
            for (left = $1; left > 65536; left -= 65536) printf "%s", block > name
            printf "%s", substr(block, 1, left) > name
            close(name)
            print name
        }' "$work/png.sizes" | xargs sync
    sync "$work/raw"
    t1=$(now_us)
    rm -rf "$work/raw"
    record png_raw 0 "$r" $(((t1 - t0) / 1000))
}

measure_gif() {
    local p=$1 r=$2
    run_cli "${binaries[p]}" --gif "$work/out.gif" "$work/p$largest.kvr"
    [ -s "$work/out.gif" ] || fail "no GIF"
    rm -f "$work/out.gif"
    record_of gif "$p" "$r" "$cli_ms"
    record_of gif_hwm "$p" "$r" "$cli_peak"
    run_cli "${binaries[p]}" --gif "$work/out.gif" "$work/p$gif_small.kvr"
    [ -s "$work/out.gif" ] || fail "no GIF"
    rm -f "$work/out.gif"
    record_of gif_small "$p" "$r" "$cli_ms"
    run_cli "${binaries[p]}" --gif "$work/out.gif" "$work/p1.kvr"
    [ -s "$work/out.gif" ] || fail "no GIF"
    rm -f "$work/out.gif"
    record_of gif_one "$p" "$r" "$cli_ms"
}

titles=()
for b in "${binaries[@]}"; do titles+=("$(title_pattern "$b")"); done

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores," \
     "$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo); load average" \
     "$(cut -d' ' -f1-3 /proc/loadavg)"
echo "Sizes ${sizes[*]}, a series of $series_count, exports of $largest Frames; $rounds rounds, medians"
for ((p = 0; p < ${#binaries[@]}; p++)); do echo "program $((p + 1)): ${binaries[p]}"; done

started=$SECONDS
for ((r = 1; r <= rounds; r++)); do
    order=()
    for ((p = 0; p < ${#binaries[@]}; p++)); do order+=($(((p + r - 1) % ${#binaries[@]}))); done
    echo "round $r ($((SECONDS - started)) s so far)" >&2
    if measuring start; then
        for n in "${sizes[@]}"; do
            for p in "${order[@]}"; do measure_start "$p" "$r" "$n"; done
        done
    fi
    if measuring series; then
        for p in "${order[@]}"; do measure_series "$p" "$r"; done
    fi
    if measuring png; then
        first=1
        for p in "${order[@]}"; do
            measure_png "$p" "$r"
            [ $first = 1 ] && measure_raw_writes "$r"
            first=0
        done
    fi
    if measuring gif; then
        for p in "${order[@]}"; do measure_gif "$p" "$r"; done
    fi
done
echo "took $((SECONDS - started)) s" >&2

# --- Report --------------------------------------------------------------------------------
awk -v programs="${#binaries[@]}" -v sizes="${sizes[*]}" -v largest="$largest" \
    -v series="$series_count" -v small="$gif_small" -v measures="$measures" '
    function median(list,    n, a, i, j, t) {
        n = split(list, a, " ")
        if (n == 0) return ""
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    # The median over the rounds of f(key, program, round), a ratio or a difference.
    function over_rounds(kind, k1, k2, p,    r, list, a, b, line) {
        list = ""
        for (r = 1; r <= rounds; r++) {
            if (!((k1, p, r) in v) || !((k2, p, r) in v) && !((k2, 0, r) in v)) continue
            a = v[k1, p, r]; b = ((k2, p, r) in v) ? v[k2, p, r] : v[k2, 0, r]
            if (kind == "ratio") { if (b > 0) list = list " " a / b }
            else if (kind == "line") {
                # From the one-Frame GIF through the short one, on to the largest size.
                line = small > 1 ? v["gif_one", p, r] + (b - v["gif_one", p, r]) * (largest - 1) / (small - 1) : b
                if (line > 0) list = list " " a / line
            }
            else list = list " " (a - b)
        }
        return median(list)
    }
    function plain(k, p,    r, list) {
        list = ""
        for (r = 1; r <= rounds; r++) if ((k, p, r) in v) list = list " " v[k, p, r]
        return median(list)
    }
    function row(label, cell,    p, line) {
        line = sprintf("%-52s", label)
        for (p = 1; p <= programs; p++) line = line sprintf(" %-30s", cell[p])
        if (programs == 2 && (1 in num) && (2 in num) && num[1] > 0) line = line sprintf(" %.2f", num[2] / num[1])
        print line
        delete cell; delete num
    }
    function mb(kb) { return kb / 1024 }
    { v[$1, $2, $3] = $4; if ($3 > rounds) rounds = $3 }
    END {
        n = split(sizes, size, " ")
        head = sprintf("%-52s", "")
        for (p = 1; p <= programs; p++) head = head sprintf(" %-30s", "program " p)
        if (programs == 2) head = head " 2 / 1"
        print ""; print head
        if (index(measures, " start ")) {
            for (p = 1; p <= programs; p++) { t = plain("start.1", p); num[p] = t; cell[p] = sprintf("%d ms", t) }
            row("start, 1 Frame (the yardstick)", cell)
            for (i = 2; i <= n; i++) {
                goal = size[i] == 1000 ? ", goal <= 2 x" : size[i] == 20000 ? ", goal <= 8 x" : ""
                for (p = 1; p <= programs; p++) {
                    x = over_rounds("ratio", "start." size[i], "start.1", p); num[p] = x
                    cell[p] = sprintf("%.2f x (%d ms)", x, plain("start." size[i], p))
                }
                row(sprintf("start, %d Frames%s", size[i], goal), cell)
            }
            for (i = 1; i <= n; i++) {
                for (p = 1; p <= programs; p++) {
                    num[p] = plain("rss." size[i], p)
                    cell[p] = sprintf("%.0f MB, peak %.0f MB", mb(plain("rss." size[i], p)), mb(plain("hwm." size[i], p)))
                }
                row(sprintf("resident when ready, %d Frame%s", size[i], size[i] == 1 ? "" : "s"), cell)
            }
            for (i = 2; i <= n; i++) {
                goal = size[i] == 20000 ? ", goal <= +100 MB" : ""
                for (p = 1; p <= programs; p++) {
                    d = over_rounds("difference", "rss." size[i], "rss.1", p); num[p] = d
                    cell[p] = sprintf("+%.0f MB, peak +%.0f MB", mb(d), mb(over_rounds("difference", "hwm." size[i], "hwm.1", p)))
                }
                row(sprintf("  above 1 Frame, %d Frames%s", size[i], goal), cell)
            }
        }
        if (index(measures, " series ")) {
            for (p = 1; p <= programs; p++) {
                t = plain("series", p)
                if (index(measures, " start ")) { x = over_rounds("ratio", "series", "start.1", p); num[p] = x; cell[p] = sprintf("%.2f x (%.1f s)", x, t / 1000) }
                else { num[p] = t; cell[p] = sprintf("%.1f s", t / 1000) }
            }
            row(sprintf("series of %d, to the 1-Frame start, goal <= 40 x", series), cell)
            for (p = 1; p <= programs; p++) {
                num[p] = plain("series_rss", p)
                cell[p] = sprintf("%.0f MB, peak %.0f MB", mb(plain("series_rss", p)), mb(plain("series_hwm", p)))
            }
            row("  resident after the series", cell)
        }
        if (index(measures, " png ")) {
            for (p = 1; p <= programs; p++) {
                x = over_rounds("ratio", "png", "png_raw", p); num[p] = x
                cell[p] = sprintf("%.2f x (%.1f s)", x, plain("png", p) / 1000)
            }
            row(sprintf("--export png, %d Frames, to raw writes", largest), cell)
            for (p = 1; p <= programs; p++) cell[p] = sprintf("%.2f s", plain("png_raw", 0) / 1000)
            row(sprintf("  raw writes of the same %d files", 2 * largest), cell)
            for (p = 1; p <= programs; p++) { num[p] = plain("png_hwm", p); cell[p] = sprintf("%.0f MB", mb(num[p])) }
            row("  peak resident", cell)
        }
        if (index(measures, " gif ")) {
            for (p = 1; p <= programs; p++) {
                # Under some hundred Frames the short GIF is mostly the start, and the line
                # through the two says nothing.
                if (small < 500) { cell[p] = sprintf("%.1f s (too short a yardstick)", plain("gif", p) / 1000); continue }
                x = over_rounds("line", "gif", "gif_small", p); num[p] = x
                cell[p] = sprintf("%.2f x (%.1f s)", x, plain("gif", p) / 1000)
            }
            row(sprintf("--gif, %d Frames, to its 1- and %d-Frame GIFs", largest, small), cell)
            for (p = 1; p <= programs; p++) cell[p] = sprintf("%.2f s, of 1 Frame %.2f s", plain("gif_small", p) / 1000, plain("gif_one", p) / 1000)
            row(sprintf("  the GIF of %d Frames", small), cell)
            for (p = 1; p <= programs; p++) { num[p] = plain("gif_hwm", p); cell[p] = sprintf("%.0f MB", mb(num[p])) }
            row("  peak resident", cell)
        }
    }' "$results"
