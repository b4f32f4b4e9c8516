#!/usr/bin/env bash
# The Windows packages of one architecture from a built kelvaro.exe: the installer
# kelvaro-VERSION-ARCH.msi (wixl, from kelvaro.wxs) and the portable kelvaro-VERSION-winBITS.zip
# with the German readme and the licence. The program in both is stripped. The same input gives
# the same bytes: the package codes are derived from the version and the architecture, and every
# time stamp is the release date's.
#   packaging/windows/package.sh x64|x86 KELVARO.EXE OUTPUT-FOLDER [VERSION]
# (VERSION, for trying an upgrade, stands in for the version from project().)
set -euo pipefail

arch=$1
exe=$(realpath "$2")
mkdir -p "$3"
out=$(realpath "$3")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

case "$arch" in
    # The summary's platform is "Intel" for 32-bit packages: Windows Installer knows no "x86".
    x64) strip=x86_64-w64-mingw32-strip bits=64 platform=x64 ;;
    x86) strip=i686-w64-mingw32-strip bits=32 platform=Intel ;;
    *) echo "package.sh: the architecture is x64 or x86, not $arch" >&2; exit 2 ;;
esac

version=${4:-}
[ -n "$version" ] || version=$(sed -n 's/^project(Kelvaro VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
release_date=$(sed -n 's/^set(KELVARO_RELEASE_DATE \([0-9-]*\)).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] && [ -n "$release_date" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }
# Every date in the packages is the release date.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(date -u -d "$release_date" +%s)

# A name-based GUID (as RFC 4122 version 5 would make one, from SHA-1): the same name always
# gives the same code.
guid_of() {
    local h
    h=$(printf 'Kelvaro %s' "$1" | sha1sum | tr a-f A-F)
    local variant
    variant=$(printf '%X' $(((0x${h:16:1} & 0x3) | 0x8)))
    echo "${h:0:8}-${h:8:4}-5${h:13:3}-${variant}${h:17:3}-${h:20:12}"
}
# A newer package of the same architecture finds an older one by this code and replaces it: it
# must never change.
case "$arch" in
    x64) upgrade_code=8E6C0B1F-3A52-4D7B-9C21-6F0E4A7D2B95 ;;
    x86) upgrade_code=2D94A7C3-58E1-4F06-B3A8-0C7B61E9D4F2 ;;
esac

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
"$strip" -o "$stage/kelvaro.exe" "$exe"
cp "$root/resources/icons/kvr_file.ico" "$root/resources/icons/app.ico" "$stage/"
# Notepad on every Windows reads UTF-8 with its mark and CRLF line ends.
crlf() { printf '\xef\xbb\xbf'; sed -e 's/\r$//' -e 's/$/\r/' "$@"; }
sed "s/@VERSION@/$version/g" "$here/LIESMICH.txt" | crlf >"$stage/LIESMICH.txt"
crlf "$root/LICENSE" >"$stage/LIZENZ.txt"
touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*

mkdir -p "$out"
msi="$(realpath "$out")/kelvaro-$version-$arch.msi"
# wixl finds the files relative to where it runs. It dates the package by the clock, which
# faketime sets to the release date, and gives it a random package code, which msibuild then
# replaces with one derived from the version (the summary's title and subject with it).
at_release=(faketime -f "@$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')")
(cd "$stage" && "${at_release[@]}" wixl -a "$arch" -o "$msi" -D Arch="$arch" \
    -D Version="$version" -D ProductCode="$(guid_of "product $version $arch")" \
    -D UpgradeCode="$upgrade_code" "$here/kelvaro.wxs")
"${at_release[@]}" msibuild "$msi" -s "Kelvaro $version" "Die Kelvaro-Entwickler" "$platform;1031" \
    "{$(guid_of "package $version $arch")}"

zip="$out/kelvaro-$version-win$bits.zip"
rm -f "$zip"
# In a folder of its own, so that unpacking does not strew the files around; names sorted, no
# extra attributes (owners, Unix times), for the same bytes every time.
mkdir "$stage/Kelvaro"
cp -p "$stage/kelvaro.exe" "$stage/LIESMICH.txt" "$stage/LIZENZ.txt" "$stage/Kelvaro/"
touch -d "@$SOURCE_DATE_EPOCH" "$stage/Kelvaro"
(cd "$stage" && zip -q -X -D -r "$(realpath "$out")/$(basename "$zip")" Kelvaro/kelvaro.exe \
    Kelvaro/LIESMICH.txt Kelvaro/LIZENZ.txt)
echo "$msi"
echo "$zip"
