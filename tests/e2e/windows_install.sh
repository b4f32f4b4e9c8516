#!/usr/bin/env bash
# Installs each Kelvaro MSI in PACKAGES under Wine as a user would, into a fresh prefix without
# elevation, and checks what Windows users get: the program below %LOCALAPPDATA%, the Start-menu
# shortcut that starts in Documents, the project file type under HKCU with its icon and its two
# verbs (opening a project in the window, and "Als GIF exportieren", whose GIF must be the Linux
# program's byte for byte, and whose failure is told in a message box), the entry in Apps and
# Features, a newer package replacing this one, and uninstalling leaving nothing behind. The
# portable zip is checked beside them.
#   tests/e2e/windows_install.sh build/windows/package build/windows/bin/kelvaro.exe \
#       build/release/bin/kelvaro
set -Eeuo pipefail

packages=$(realpath "$1")
exe=$(realpath "$2")
linux=$(realpath "$3")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
xvfb_pid=""
verb_pid=""
# Wine's menu builder would copy the shortcut into the real desktop's menus; its home is ours.
export HOME=$work/home WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME"

cleanup() {
    [ -n "$verb_pid" ] && kill "$verb_pid" 2>/dev/null || true
    [ -n "${WINEPREFIX:-}" ] && { wineserver -k 2>/dev/null || true; }
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'fail "line $LINENO: a step failed"' ERR

fail() {
    echo "FAIL: ${arch:-}: $*" >&2
    for log in "$work"/*.log; do
        [ -f "$log" ] && sed "s|^|$(basename "$log"): |" "$log" | tail -40 >&2
    done
    exit 1
}

version=$(sed -n 's/^project(Kelvaro VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
newer="${version%.*}.$((${version##*.} + 1))"

# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
start_private_x

# Explorer's way of running a verb, which Wine's `start` does not take from HKCU.
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -municode -static -o "$work/shell_verb.exe" \
    "$root/tests/e2e/shell_verb.cpp"

# Three frames whose bones all differ, in a folder whose name has a blank and an umlaut.
projects="$work/Meine Übungen"
mkdir -p "$projects"
three_frames >"$projects/Lauf 1.kvr"
echo "kein Projekt" >"$projects/Kaputt.kvr"
mkdir -p "$work/linux"
"$linux" --gif "$work/linux/Lauf 1.gif" "$projects/Lauf 1.kvr"
"$linux" --export "$work/linux/lauf" "$projects/Lauf 1.kvr"

# The visible window whose name matches, within SECONDS.
window_named() {
    local wid=""
    for _ in $(seq $(($2 * 10))); do
        wid=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    echo "$wid"
}

win() { wine "$@" 2>>"$work/wine.log"; }
# A folder of the user's as Windows names it, and where it is here.
known_folder() { win cmd /c echo "%$1%" | tr -d '\r'; }

# reg_value KEY NAME: the REG_SZ value (NAME "" for the default value), or nothing.
reg_value() {
    local query
    if [ -z "$2" ]; then query=(/ve); else query=(/v "$2"); fi
    # The 64-bit view first; a 32-bit package's machine keys stand in the 32-bit one.
    { win reg query "$1" "${query[@]}" /reg:64 2>/dev/null ||
        win reg query "$1" "${query[@]}" /reg:32 2>/dev/null || true; } | tr -d '\r' |
        sed -n 's/^ *\(.*[^ ]\|\) \{4\}REG_SZ \{4\}\(.*\)$/\2/p' | head -n1
}

# Every file and folder of the prefix's drive and every line of its registry that names the
# program, with the server's registry written out first.
traces() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    (cd "$WINEPREFIX/drive_c" && find . -iname '*kelvaro*' -o -iname '*kvr*' -o -iname 'Programs' -path '*/Local/*')
    grep -i -h 'kelvaro\|\.kvr' "$WINEPREFIX"/*.reg || true
    wineserver -p
}

# The registered command of a verb, run as Explorer runs it, with the file's Windows name; its
# status is the program's, which the caller judges.
run_verb() {
    win "$work/shell_verb.exe" Kelvaro.Projekt.1 "$1" "$(winepath -w "$2")" >>"$work/verbs.log"
}

check_installed() {
    local want_version=$1 dir=$2
    [ "$(cd "$dir" && ls | sort | tr '\n' ' ')" = "LIESMICH.txt LIZENZ.txt kelvaro.exe kvr_file.ico " ] ||
        fail "installed: $(ls "$dir")"
    cmp "$dir/kvr_file.ico" "$root/resources/icons/kvr_file.ico" || fail "kvr_file.ico differs"
    x86_64-w64-mingw32-objdump -h "$dir/kelvaro.exe" | grep -q '\.debug' && fail "kelvaro.exe has debug sections"
    x86_64-w64-mingw32-objdump -t "$dir/kelvaro.exe" | grep -q 'no symbols' || fail "kelvaro.exe is not stripped"
    local appdata lnk
    appdata=$(known_folder APPDATA)
    lnk="$(winepath -u "$appdata")/Microsoft/Windows/Start Menu/Programs/Kelvaro.lnk"
    [ -f "$lnk" ] || fail "no Start-menu shortcut $lnk"
    local link
    link=$(strings -a "$lnk"; strings -a -el "$lnk")
    grep -qxF "$(known_folder USERPROFILE)\\Documents\\" <<<"$link" ||
        fail "the shortcut does not start in Documents: $(tr '\n' ' ' <<<"$link")"
    grep -qxiF "$(winepath -w "$dir")\\kelvaro.exe" <<<"$link" ||
        fail "the shortcut does not start the installed program: $(tr '\n' ' ' <<<"$link")"

    local program
    program="$(winepath -w "$dir")\\kelvaro.exe"
    local classes='HKCU\Software\Classes'
    while IFS='|' read -r key name value; do
        local got
        got=$(reg_value "$classes\\$key" "$name")
        [ "$got" = "$value" ] || fail "$key [$name] is \"$got\", not \"$value\""
    done <<EOF
.kvr||Kelvaro.Projekt.1
.kvr\\OpenWithProgids|Kelvaro.Projekt.1|
Kelvaro.Projekt.1||Kelvaro-Projekt
Kelvaro.Projekt.1|FriendlyTypeName|Kelvaro-Projekt
Kelvaro.Projekt.1\\DefaultIcon||$(winepath -w "$dir")\\kvr_file.ico,0
Kelvaro.Projekt.1\\shell||open
Kelvaro.Projekt.1\\shell\\open\\command||"$program" "%1"
Kelvaro.Projekt.1\\shell\\gif||Als GIF exportieren
Kelvaro.Projekt.1\\shell\\gif\\command||"$program" --gif-beside "%1"
Applications\\kelvaro.exe|FriendlyAppName|Kelvaro
Applications\\kelvaro.exe\\SupportedTypes|.kvr|
Applications\\kelvaro.exe\\shell\\open\\command||"$program" "%1"
EOF
    win reg query "$classes\\.kvr\\OpenWithProgids" /v Kelvaro.Projekt.1 >/dev/null ||
        fail "OpenWithProgids does not name the type"
    win reg query "$classes\\Applications\\kelvaro.exe\\SupportedTypes" /v .kvr >/dev/null ||
        fail "SupportedTypes does not name .kvr"

    # Apps and Features: one entry of the program, this version, the publisher, the icon. A 32-bit
    # package's entry stands in the registry's 32-bit view, which reg names as the machine's
    # Wow6432Node.
    local entries
    entries=$(for hive in HKCU HKLM; do
        for view in /reg:64 /reg:32; do
            win reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s $view 2>/dev/null || true
        done
    done | tr -d '\r' | awk '/^HKEY/ { key = $0 } /DisplayName +REG_SZ +Kelvaro$/ { print key }' | sort -u)
    [ "$(wc -l <<<"$entries")" = 1 ] && [ -n "$entries" ] || fail "Apps and Features lists: $entries"
    [ "$(reg_value "$entries" DisplayVersion)" = "$want_version" ] ||
        fail "listed as version $(reg_value "$entries" DisplayVersion)"
    [ "$(reg_value "$entries" Publisher)" = "Die Kelvaro-Entwickler" ] || fail "publisher"
    local icon
    icon=$(for key in 'HKLM\Software\Classes\Installer\Products' 'HKCU\Software\Microsoft\Installer\Products'; do
        win reg query "$key" /s /reg:64 2>/dev/null || true
    done | tr -d '\r' | sed -n 's/^ *ProductIcon \{4\}REG_SZ \{4\}\(.*kelvaro\.ico\)$/\1/p' | head -n1)
    [ -n "$icon" ] || fail "no product icon registered"
    cmp "$(winepath -u "$icon")" "$root/resources/icons/app.ico" || fail "the product icon is not the program's"
}

check_package() {
    arch=$1
    local msi=$2
    export WINEPREFIX="$work/wine-$arch"
    mkdir -p "$WINEPREFIX"
    wineserver -p
    wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot"
    win reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
    [ -z "$(traces)" ] || fail "a fresh prefix names the program"

    # The package itself: per-user, asking for no elevation (word count bit 8).
    local properties
    properties=$(msiinfo export "$msi" Property | tr -d '\r')
    grep -qx $'ALLUSERS\t2' <<<"$properties" || fail "ALLUSERS is not 2"
    grep -qx $'MSIINSTALLPERUSER\t1' <<<"$properties" || fail "not installed per user"
    (($(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p') & 8)) ||
        fail "the package asks for elevation"

    win msiexec /i "$(winepath -w "$msi")" /qn || fail "msiexec /i ended with $?"
    local dir
    dir="$(winepath -u "$(known_folder LOCALAPPDATA)")/Programs/Kelvaro"
    check_installed "$version" "$dir"

    # Opening a project through the file type: the window shows it, as its export proves.
    (trap - ERR; run_verb open "$projects/Lauf 1.kvr") &
    verb_pid=$!
    local wid
    wid=$(window_named '^Kelvaro [0-9.]*$' 30)
    [ -n "$wid" ] || fail "the open verb showed no window"
    sleep 1
    xdotool windowfocus --sync "$wid" || true
    sleep 0.5
    xdotool key ctrl+e
    local dialog
    dialog=$(window_named '^Bilder exportieren$' 30)
    [ -n "$dialog" ] || fail "no export dialog"
    xdotool windowfocus --sync "$dialog" || true
    sleep 0.5
    mkdir -p "$work/opened"
    xdotool type --delay 5 "$(winepath -w "$work/opened")\\lauf"
    xdotool key Return
    for f in "$work"/linux/lauf*.bmp; do
        wait_for_file "$work/opened/$(basename "$f")" "$(stat -c %s "$f")"
        cmp "$f" "$work/opened/$(basename "$f")" || fail "the opened project exports $(basename "$f") otherwise"
    done
    [ "$(ls "$work/opened" | wc -l)" = 6 ] || fail "the opened project exported $(ls "$work/opened")"
    xdotool windowfocus --sync "$wid" || true
    sleep 0.3
    # Closing the window ends the program: nothing is unsaved.
    xdotool key alt+F4
    local status=0
    wait "$verb_pid" || status=$?
    verb_pid=""
    [ "$status" = 0 ] || fail "the window opened by the verb ended with $status"

    # "Als GIF exportieren": the GIF beside the project, as the Linux program writes it.
    rm -f "$projects/Lauf 1.gif"
    status=0
    run_verb gif "$projects/Lauf 1.kvr" || status=$?
    [ "$status" = 0 ] || fail "the GIF verb ended with $status"
    cmp "$projects/Lauf 1.gif" "$work/linux/Lauf 1.gif" || fail "the GIF verb wrote another GIF"
    [ "$(ls "$projects" | wc -l)" = 3 ] || fail "the GIF verb wrote: $(ls "$projects")"
    rm "$projects/Lauf 1.gif"
    # Started by Explorer there is no console to tell a failure on: a message box tells it.
    (trap - ERR; run_verb gif "$projects/Kaputt.kvr") &
    verb_pid=$!
    local box
    box=$(window_named '^Kelvaro$' 30)
    [ -n "$box" ] || fail "a failed GIF verb showed no message box"
    import -window "$box" "$work/box-$arch.png"
    xdotool windowfocus --sync "$box" || true
    xdotool key Return
    status=0
    wait "$verb_pid" || status=$?
    verb_pid=""
    [ "$status" = 1 ] || fail "the failed GIF verb ended with $status"
    [ "$(ls "$projects" | wc -l)" = 2 ] || fail "the failed GIF verb wrote: $(ls "$projects")"
    [ -z "$(find "$(winepath -u "$(known_folder TEMP)")" -iname 'kvr*')" ] ||
        fail "the message box's text was left in the temporary folder"

    # A newer package replaces this one: one entry, its version, still everything in place.
    if [ "$arch" = x64 ]; then
        "$root/packaging/windows/package.sh" x64 "$exe" "$work/newer" "$newer" >/dev/null
        win msiexec /i "$(winepath -w "$work/newer/kelvaro-$newer-x64.msi")" /qn ||
            fail "installing $newer over $version ended with $?"
        check_installed "$newer" "$dir"
        msi="$work/newer/kelvaro-$newer-x64.msi"
    fi

    win msiexec /x "$(winepath -w "$msi")" /qn || fail "msiexec /x ended with $?"
    local left
    left=$(traces)
    [ -z "$left" ] || fail "left behind after uninstalling: $left"
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    echo "$arch: installed, registered, opened, exported as GIF, upgraded and removed without a trace"
}

# The portable program: in a folder of its own, stripped, its texts with CRLF line ends.
check_zip() {
    local zip=$1 unpacked="$work/zip"
    arch=zip
    mkdir -p "$unpacked"
    (cd "$unpacked" && unzip -q "$zip")
    [ "$(cd "$unpacked" && find . -type f | sort | tr '\n' ' ')" = \
        "./Kelvaro/LIESMICH.txt ./Kelvaro/LIZENZ.txt ./Kelvaro/kelvaro.exe " ] ||
        fail "the zip holds: $(cd "$unpacked" && find . -type f)"
    x86_64-w64-mingw32-objdump -t "$unpacked/Kelvaro/kelvaro.exe" | grep -q 'no symbols' ||
        fail "the zip's program is not stripped"
    local text
    for text in LIESMICH LIZENZ; do
        local file="$unpacked/Kelvaro/$text.txt"
        [ "$(grep -c $'\r$' "$file")" = "$(wc -l <"$file")" ] || fail "$text.txt has lines without CRLF"
        iconv -f UTF-8 -t UTF-8 "$file" >/dev/null || fail "$text.txt is not UTF-8"
    done
    grep -q 'MIT License' "$unpacked/Kelvaro/LIZENZ.txt" || fail "LIZENZ.txt is not the licence"
    grep -q "Kelvaro $version" "$unpacked/Kelvaro/LIESMICH.txt" || fail "LIESMICH.txt names no version"
    echo "zip: the program, LIESMICH.txt and LIZENZ.txt with CRLF"
}

found=0
for arch in x64 x86; do
    msi="$packages/kelvaro-$version-$arch.msi"
    [ -f "$msi" ] || continue
    check_package "$arch" "$msi"
    found=$((found + 1))
done
[ "$found" -gt 0 ] || fail "no package in $packages"
if [ -f "$packages/kelvaro-$version-x86.msi" ]; then
    [ "$(msiinfo export "$packages/kelvaro-$version-x64.msi" Property | grep UpgradeCode)" != \
      "$(msiinfo export "$packages/kelvaro-$version-x86.msi" Property | grep UpgradeCode)" ] ||
        fail "x64 and x86 share an upgrade code: one would replace the other"
fi
check_zip "$packages/kelvaro-$version-win64.zip"
echo "windows install test passed: $found installers and the zip"
