#!/usr/bin/env bash
# Builds the Debian package from a Release build with CPack and checks it: the name and the
# control fields, the files, the copyright file against LICENSE, a stripped and hardened program,
# and a lintian run without an error or a warning.
#   package_check.sh BUILD OUTPUT   (the package is left in OUTPUT)
set -euo pipefail

build=$1
output=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

version=$("$build/bin/kelvaro" --version | sed -n 's/^Kelvaro //p')
[ -n "$version" ] || fail "the program does not say its version"
deb="$output/kelvaro_${version}-1_$(dpkg --print-architecture).deb"
rm -f "$deb"
cpack --config "$build/CPackConfig.cmake" -B "$output" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
[ -f "$deb" ] || fail "no $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvaro ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "version $(field Version)"
[ "$(field Section)" = graphics ] || fail "section $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@]+@[^\>]+\>$ ]] || fail "maintainer $(field Maintainer)"
for needed in libqt6widgets6 zlib1g libc6 qt6-qpa-plugins; do
    field Depends | grep -q "\b$needed\b" || fail "$needed is not a dependency: $(field Depends)"
done
[ "$(field Description | wc -l)" -gt 3 ] || fail "no long description"

dpkg-deb -x "$deb" "$work/root"
for path in usr/bin/kelvaro usr/share/man/man1/kelvaro.1.gz \
    usr/share/doc/kelvaro/copyright usr/share/doc/kelvaro/changelog.Debian.gz \
    usr/share/applications/org.kelvaro.Kelvaro.desktop \
    usr/share/metainfo/org.kelvaro.Kelvaro.metainfo.xml usr/share/mime/packages/kelvaro.xml \
    usr/share/icons/hicolor/48x48/apps/kelvaro.png; do
    [ -f "$work/root/$path" ] || fail "the package lacks /$path"
done
zcat "$work/root/usr/share/man/man1/kelvaro.1.gz" |
    grep -q '^\.I /usr/share/applications/org\.kelvaro\.Kelvaro\.desktop$' ||
    fail "the manual page does not name the files where the package puts them"
zcat "$work/root/usr/share/doc/kelvaro/changelog.Debian.gz" | head -1 |
    grep -q "^kelvaro ($version-1) " || fail "the changelog's first entry is not $version-1"

# The licence text, unindented, is LICENSE without its title.
copyright="$work/root/usr/share/doc/kelvaro/copyright"
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not machine-readable"
sed -n '/^License: /,$p' "$copyright" | tail -n +2 | sed -e 's/^ //' -e 's/^\.$//' >"$work/licence"
tail -n +3 "$root/LICENSE" | diff - "$work/licence" >&2 || fail "the copyright file's licence"

program="$work/root/usr/bin/kelvaro"
sections=$(readelf -SW "$program")
grep -q ' \.symtab ' <<<"$sections" && fail "the program is not stripped"
grep -qE ' \.(comment|note) ' <<<"$sections" && fail "the program keeps unneeded sections"
readelf -hW "$program" | grep -q 'Type: *DYN' || fail "the program is no PIE"
readelf -dW "$program" | grep -qE 'BIND_NOW|FLAGS_1.*NOW' || fail "no immediate binding"
readelf -lW "$program" | grep -q GNU_RELRO || fail "no read-only relocations"
symbols=$(readelf --dyn-syms -W "$program")
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector"
grep -qE '__[a-z]+_chk\b' <<<"$symbols" || fail "no fortified functions"

if command -v lintian >/dev/null; then
    # Informational tags are shown; an error or a warning fails.
    lintian --fail-on error,warning --display-info "$deb" || fail "lintian"
fi
echo "package: ok ($deb)"
