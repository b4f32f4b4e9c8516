#!/usr/bin/env bash
# How long a project of N Frames takes to open from the command line, until the window answers
# input: Strg+S is pressed every 50 ms from the start, and the clock stops when the "Projekt
# speichern" dialog appears. The Linux program and kelvaro.exe under Wine take turns, R rounds,
# on one private X server; each figure is printed beside the Linux one of the same round.
#   bench/windows_load.sh build/windows/bin/kelvaro.exe build/release/bin/kelvaro [N] [R]
set -euo pipefail

exe=$(realpath "$1")
linux=$(realpath "$2")
frames=${3:-5000}
rounds=${4:-3}
wine=${KELVARO_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
work=$(mktemp -d)
xvfb_pid=""
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
    pkill -f "$exe" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
mkdir -p "$WINEPREFIX"
wineserver -p
"$wine" wineboot -i >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

for ((g = 0; g < frames; g++)); do
    printf '[Image%d]\r\n' "$g"
    for b in 0 1 2 3 4 5 6 7 8 9 10; do
        printf 'L\xe4nge%d = %d\r\nWinkel%d = %d\r\nX_Fest%d = 200\r\nY_Fest%d = %d\r\n' \
            "$b" $((40 + 5 * b)) "$b" $((30 * b + g % 360)) "$b" "$b" $((100 + 10 * b))
    done
done >"$work/big.kvr"

# Milliseconds from the start until the window answers Strg+S with its save dialog.
until_answering() {
    local start pid wid dialog
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    while :; do
        wid=$(xdotool search --onlyvisible --name '^Kelvaro 2\.3$' 2>/dev/null | head -n1) || true
        if [ -n "$wid" ]; then
            xdotool key --window "$wid" ctrl+s 2>/dev/null || true
            dialog=$(xdotool search --onlyvisible --name '^Projekt speichern$' 2>/dev/null | head -n1) || true
            [ -n "$dialog" ] && break
        fi
        sleep 0.05
    done
    echo $((($(date +%s%N) - start) / 1000000))
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wineserver -p
}

echo "Opening $frames Frames until the window answers, round by round:"
for ((r = 1; r <= rounds; r++)); do
    l=$(until_answering env QT_QPA_PLATFORM=xcb HOME="$work" "$linux" "$work/big.kvr")
    w=$(until_answering "$wine" "$exe" "$(winepath -w "$work/big.kvr")")
    awk -v r="$r" -v l="$l" -v w="$w" \
        'BEGIN { printf "round %d: Linux %.2f s  kelvaro.exe %.2f s  ratio %.2f\n", r, l / 1000, w / 1000, w / l }'
done
