#!/usr/bin/env bash
# The real program from a shell with no display at all and no Qt platform plug-in to be found:
# help and version on standard output, usage errors with status 2, and projects rendered to
# BMPs, PNGs and a GIF.
set -euo pipefail

program=$1
work=$(mktemp -d)
tiny=""
cleanup() {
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

headless --gif "$work/a.gif" --fps zwanzig walk.kvr
[ "$status" = 2 ] || fail "a usage error ended with $status"
grep -q 'zwanzig' "$work/err" || fail "the usage error does not say what was wrong"
grep -q 'kelvaro --help' "$work/err" || fail "the usage error does not point to the help"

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

echo "command line: ok"
