#!/usr/bin/env bash
# The X server goes away under the running program: it ends with status 1 and says so in German,
# as it does when no display can be reached at the start, not in Qt's English.
#   display_lost.sh PROGRAM
set -euo pipefail

program=$1
work=$(mktemp -d)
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

start_private_x 1024x768x24

QT_QPA_PLATFORM=xcb HOME=$work XDG_CONFIG_HOME=$work/.config "$program" >"$work/app.log" 2>&1 &
app_pid=$!
[ -n "$(window_of "$app_pid" '^Kelvaro 2\.3$' 30)" ] || fail "no main window"

kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
status=0
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program still runs without its display"
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 1 ] || fail "status $status, not 1"
grep -q "Verbindung zum X-Server verloren" "$work/app.log" || fail "no German word of the lost display"
if grep -q "X11 connection" "$work/app.log"; then fail "Qt's English line came through"; fi
echo "display lost: ok"
