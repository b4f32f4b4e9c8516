#!/usr/bin/env bash
# cmake --install into a temporary prefix: the program, a valid menu entry, the icons and the
# MIME type of project files.
set -euo pipefail

build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/kelvaro" ] || fail "no program in bin/"
[ "$("$prefix/bin/kelvaro" --version)" = "Kelvaro 2.3" ] || fail "the installed program's version"

desktop="$prefix/share/applications/kelvaro.desktop"
[ -f "$desktop" ] || fail "no menu entry"
desktop-file-validate "$desktop" || fail "the menu entry is not valid"
grep -qx 'Exec=kelvaro %f' "$desktop" || fail "the menu entry does not pass the file"
grep -qx 'MimeType=application/x-kelvaro-project;' "$desktop" || fail "no MIME type in the entry"

for size in 16 22 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/kelvaro.png"
    [ -f "$icon" ] || fail "no ${size}px icon"
    # The PNG header's width and height, big-endian, right after the signature and chunk head.
    read -r w3 w2 w1 w0 h3 h2 h1 h0 < <(od -An -tu1 -j16 -N8 "$icon")
    [ $(((w3 << 24) | (w2 << 16) | (w1 << 8) | w0)) = "$size" ] &&
        [ $(((h3 << 24) | (h2 << 16) | (h1 << 8) | h0)) = "$size" ] ||
        fail "the ${size}px icon is not ${size} x ${size}"
done

[ -f "$prefix/share/mime/packages/kelvaro.xml" ] || fail "no MIME package"
if command -v update-mime-database >/dev/null; then
    XDG_DATA_DIRS="$prefix/share" update-mime-database "$prefix/share/mime" ||
        fail "update-mime-database refused the package"
    [ -f "$prefix/share/mime/application/x-kelvaro-project.xml" ] || fail "the MIME type is unknown"
    grep -q '\*\.kvr' "$prefix/share/mime/globs2" || fail "*.kvr is not a glob of the type"
fi
echo "install: ok"
