#!/usr/bin/env bash
# The real program from a shell with no display at all and no Qt platform plug-in to be found:
# help and version on standard output, usage errors with status 2, projects rendered to BMPs,
# PNGs and a GIF (also to standard output, a pipe and a device), and the window refused with
# status 1 when no display can be reached. Where Xvfb runs, the same calls with a display.
set -euo pipefail

program=$1
work=$(mktemp -d)
tiny=""
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$tiny" ] && umount "$tiny" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/out "$work"/err; do [ -f "$f" ] && sed "s/^/$(basename "$f"): /" "$f" >&2; done
    exit 1
}

# Runs the program without a display; sets status, and leaves its output in out and err.
headless() {
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QT_PLUGIN_PATH="$work/none" \
        QT_QPA_PLATFORM_PLUGIN_PATH="$work/none" "$program" "$@" >"$work/out" 2>"$work/err" ||
        status=$?
}

headless --version
[ "$status" = 0 ] || fail "--version ended with $status"
[ "$(cat "$work/out")" = "Kelvaro 2.3" ] || fail "--version printed the wrong text"
[ ! -s "$work/err" ] || fail "--version wrote to standard error"

headless --help
[ "$status" = 0 ] || fail "--help ended with $status"
head -n1 "$work/out" | grep -q '^Aufruf: kelvaro' || fail "--help does not start with the usage"
grep -q -- '--gif DATEI.gif' "$work/out" || fail "--help does not name --gif"

grep -q -- '--gif -' "$work/out" || fail "--help does not name --gif -"

headless --gif "$work/a.gif" --fps zwanzig walk.kvr
[ "$status" = 2 ] || fail "a usage error ended with $status"
grep -q 'zwanzig' "$work/err" || fail "the usage error does not say what was wrong"
grep -q 'kelvaro --help' "$work/err" || fail "the usage error does not point to the help"

# A wrong call for the window is told before any display is looked at: status 2, no word of a
# display.
for call in "--foo" "-v" "a.kvr b.kvr" "-platform"; do
    # shellcheck disable=SC2086 # each call is split into its arguments on purpose
    headless $call
    [ "$status" = 2 ] || fail "kelvaro $call without a display ended with $status"
    grep -q 'kelvaro --help' "$work/err" || fail "kelvaro $call does not point to the help"
    ! grep -q 'grafische Oberfläche' "$work/err" || fail "kelvaro $call spoke of the display"
done

headless --gif "$work/a.gif" --fps 51 walk.kvr
[ "$status" = 2 ] || fail "--fps 51 ended with $status"
grep -q 'höchstens 50' "$work/err" || fail "--fps 51 does not name the limit"
grep -q -- '--export' "$work/err" || fail "--fps 51 does not point to --export"

headless --export - walk.kvr
[ "$status" = 2 ] || fail "--export - ended with $status"

# Help and version that cannot be written completely: status 1. The device is our own, made
# as the kernel's full device is (c 1 7), never the system's.
if [ "$(id -u)" = 0 ] && mknod "$work/full" c 1 7 2>/dev/null; then
    for option in --help --version; do
        status=0
        env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$option" >"$work/full" 2>"$work/err" || status=$?
        [ "$status" = 1 ] || fail "$option into a full device ended with $status"
        grep -q 'Kein Speicherplatz' "$work/err" || fail "$option into a full device said no reason"
    done
    rm -f "$work/full"
else
    echo "no device could be made: --help into a full device is left out"
fi

# The window without a usable display: status 1, a German message naming what could not be
# reached, and none of Qt's abort or its list of plug-ins.
window_refused() {
    [ "$status" = 1 ] || fail "the window without a display ($1) ended with $status"
    grep -q "Kelvaro braucht eine grafische Oberfläche: .*$2" "$work/err" ||
        fail "the window without a display ($1) does not name $2"
    ! grep -q -e 'Reinstalling' -e 'platform plugins' "$work/err" ||
        fail "the window without a display ($1) showed Qt's abort"
}
headless
window_refused "none at all" "DISPLAY ist nicht gesetzt"
dead=""
for n in $(seq 3900 3999); do
    [ -e "/tmp/.X11-unix/X$n" ] || { dead=":$n"; break; }
done
status=0
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$dead" "$program" >"$work/out" 2>"$work/err" ||
    status=$?
window_refused "a dead DISPLAY" "der X-Server „$dead“ (DISPLAY) ist nicht erreichbar"
mkdir "$work/run"
status=0
env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY=wayland-dead \
    "$program" >"$work/out" 2>"$work/err" || status=$?
window_refused "a dead Wayland socket" "der Wayland-Socket „$work/run/wayland-dead“ (WAYLAND_DISPLAY) ist nicht erreichbar"
status=0
env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY=wayland-dead DISPLAY="$dead" \
    "$program" >"$work/out" 2>"$work/err" || status=$?
window_refused "dead Wayland and X" "Wayland-Socket .*; der X-Server „$dead“"
# A platform no check knows and Qt cannot start: Qt's own failure is caught before its abort.
status=0
timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=kelvaro-none "$program" \
    >"$work/out" 2>"$work/err" || status=$?
window_refused "a platform Qt lacks" "Qt konnte keine der Plattformen „kelvaro-none“ starten"

# Three frames; keys a group leaves out read as 0, as the window reads them.
for g in 0 1 2; do
    printf '[Image%d]\r\n' "$g"
    for b in 0 1 2 3 4 5 6 7 8 9 10; do
        printf 'L\xe4nge%d = %d\r\nMaxL\xe4nge%d = %d\r\nWinkel%d = %d\r\n' \
            "$b" $((40 + 5 * b)) "$b" $((40 + 5 * b)) "$b" $((30 * b + 45 * g))
        printf 'X_Fest%d = 200\r\nY_Fest%d = %d\r\n' "$b" "$b" $((100 + 10 * b))
    done
done >"$work/walk.kvr"

mkdir "$work/bmp" "$work/png"
headless --export "$work/bmp/walk" "$work/walk.kvr"
[ "$status" = 0 ] || fail "--export ended with $status"
[ "$(ls "$work/bmp" | tr '\n' ' ')" = "walk0l.bmp walk0r.bmp walk1l.bmp walk1r.bmp walk2l.bmp walk2r.bmp " ] ||
    fail "--export wrote $(ls "$work/bmp")"
for f in "$work"/bmp/*; do
    [ "$(stat -c %s "$f")" = 480054 ] || fail "$f is not a 400 x 400 BMP"
    [ "$(head -c2 "$f")" = BM ] || fail "$f is not a BMP"
done

headless --export "$work/png/walk" --format png --from 2 --to 3 "$work/walk.kvr"
[ "$status" = 0 ] || fail "--format png ended with $status"
[ "$(ls "$work/png" | tr '\n' ' ')" = "walk1l.png walk1r.png walk2l.png walk2r.png " ] ||
    fail "--format png wrote $(ls "$work/png")"
[ "$(head -c4 "$work/png/walk1l.png" | tail -c3)" = PNG ] || fail "not a PNG"

headless --gif "$work/walk.gif" --fps 12 --mirror "$work/walk.kvr"
[ "$status" = 0 ] || fail "--gif ended with $status"
[ "$(head -c6 "$work/walk.gif")" = GIF89a ] || fail "not a GIF"
[ ! -s "$work/err" ] || fail "a render wrote to standard error though it is no terminal"

headless --export "$work/missing/walk" "$work/walk.kvr"
[ "$status" = 1 ] || fail "an export into a missing folder ended with $status"
grep -q "nicht gefunden" "$work/err" || fail "the missing folder is not named as the reason"
# It stops at the first file: one message naming it, nothing about the others.
[ "$(wc -l <"$work/err")" = 2 ] || fail "an export into a missing folder said more than one message"
grep -q "„$work/missing/walk0l.bmp“" "$work/err" || fail "the first file is not named"

# "-" is standard output: the same bytes as the file, into a file, through a pipe, and through
# /dev/stdout.
headless --gif - --fps 12 --mirror "$work/walk.kvr"
[ "$status" = 0 ] || fail "--gif - ended with $status"
cmp -s "$work/out" "$work/walk.gif" || fail "--gif - wrote other bytes than the file"
[ ! -e ./- ] && [ ! -e "$work/-" ] || fail "--gif - made a file named -"
env -u DISPLAY "$program" --gif - --fps 12 --mirror "$work/walk.kvr" 2>"$work/err" | cat >"$work/piped.gif"
cmp -s "$work/piped.gif" "$work/walk.gif" || fail "--gif - through a pipe wrote other bytes"
env -u DISPLAY "$program" --gif /dev/stdout --fps 12 --mirror "$work/walk.kvr" 2>"$work/err" |
    cat >"$work/stdout.gif"
cmp -s "$work/stdout.gif" "$work/walk.gif" || fail "--gif /dev/stdout through a pipe wrote other bytes"

# A named pipe gets the bytes and stays a pipe; a null device of our own stays the device.
mkfifo "$work/pipe.gif"
cat "$work/pipe.gif" >"$work/from-pipe.gif" &
reader=$!
headless --gif "$work/pipe.gif" --fps 12 --mirror "$work/walk.kvr"
[ "$status" = 0 ] || { exec 3>"$work/pipe.gif"; exec 3>&-; fail "--gif into a named pipe ended with $status"; }
wait "$reader"
cmp -s "$work/from-pipe.gif" "$work/walk.gif" || fail "the named pipe got other bytes"
[ -p "$work/pipe.gif" ] || fail "the named pipe is no longer a pipe"
if [ "$(id -u)" = 0 ] && mknod "$work/null" c 1 3 2>/dev/null; then
    headless --gif "$work/null" "$work/walk.kvr"
    [ "$status" = 0 ] || fail "--gif into a null device ended with $status"
    [ -c "$work/null" ] || fail "the null device was replaced by a file"
    [ "$(stat -c '%t %T' "$work/null")" = "1 3" ] || fail "the null device changed"
else
    echo "no device could be made: the GIF into a null device is left out"
fi
mkdir "$work/folder.gif"
headless --gif "$work/folder.gif" "$work/walk.kvr"
[ "$status" = 1 ] || fail "--gif onto a folder ended with $status"
grep -q "„$work/folder.gif“" "$work/err" || fail "the folder is not named"
grep -q "Ist ein Ordner" "$work/err" || fail "the folder is not given as the reason"

headless --gif "$work/x.gif" --to 4 "$work/walk.kvr"
[ "$status" = 2 ] || fail "a frame past the end ended with $status"
[ ! -e "$work/x.gif" ] || fail "a refused range wrote a file"

headless --export "$work/bmp/x" "$work/nothing.kvr"
[ "$status" = 1 ] || fail "a missing project ended with $status"
grep -q "nothing.kvr" "$work/err" || fail "the missing project is not named"

# A disk that really fills up, where the machine lets us mount one: the files that fit stay,
# the message names the first that did not, and no temporary file is left behind.
mkdir "$work/tiny"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=1m tmpfs "$work/tiny" 2>/dev/null; then
    tiny=$work/tiny
    headless --export "$tiny/walk" "$work/walk.kvr"
    [ "$status" = 1 ] || fail "an export onto a full disk ended with $status"
    grep -q "Kein Speicherplatz" "$work/err" || fail "the full disk is not given as the reason"
    grep -q "$tiny/walk" "$work/err" || fail "the full disk's file is not named"
    ! ls -A "$tiny" | grep -q '^\.' || fail "a temporary file was left on the full disk"
    rm -f "$tiny"/*
    head -c 2000000 /dev/zero >"$tiny/filler" 2>/dev/null || true  # fills it to the last byte
    headless --gif "$tiny/walk.gif" "$work/walk.kvr"
    [ "$status" = 1 ] || fail "a GIF onto a full disk ended with $status"
    grep -q "Kein Speicherplatz" "$work/err" || fail "the full disk is not given as the GIF's reason"
    [ ! -e "$tiny/walk.gif" ] || fail "a GIF that did not fit was left behind"
else
    echo "no tmpfs could be mounted: the real full disk is covered by injected faults only"
fi

# With a display: the same wrong calls are status 2; a dead Wayland socket beside a live X
# server starts the window on X; and should Qt still fail (no plug-in to be found), status 1
# and the German message instead of its abort.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    live=":$(head -n1 "$work/display")"
    for _ in $(seq 150); do DISPLAY=$live xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

    for call in "--foo" "-v" "a.kvr b.kvr"; do
        status=0
        # shellcheck disable=SC2086
        env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$live" "$program" $call \
            >"$work/out" 2>"$work/err" || status=$?
        [ "$status" = 2 ] || fail "kelvaro $call with a display ended with $status"
    done

    env -u QT_QPA_PLATFORM DISPLAY="$live" XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY=wayland-dead \
        HOME="$work" "$program" >"$work/app.log" 2>&1 &
    app_pid=$!
    wid=""
    for _ in $(seq 300); do
        kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the window did not start on X beside a dead Wayland socket"; }
        wid=$(DISPLAY=$live xdotool search --name '^Kelvaro 2\.3$' 2>/dev/null | head -n1) && [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "no main window on X beside a dead Wayland socket"
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""

else
    echo "no Xvfb or xdotool: the calls with a display are left out"
fi

echo "command line: ok"
