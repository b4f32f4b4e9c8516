#!/usr/bin/env bash
# cmake --install into a temporary prefix: the program, a valid menu entry named by the program's
# id, the icons, the MIME type of project files (by name and by content), valid metainfo, the
# manual page and the licence.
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

id=org.kelvaro.Kelvaro
desktop="$prefix/share/applications/$id.desktop"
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
    # What a desktop makes of files with and without the name, through the user's own MIME
    # database: the temporary prefix stands in for ~/.local/share.
    if command -v gio >/dev/null; then
        files="$prefix/files"
        mkdir -p "$files"
        printf '[Image0]\r\nL\344nge0 = 5\r\n' >"$files/walk.kvr"
        cp "$files/walk.kvr" "$files/walk"
        printf '[Image0]\n' >"$files/unix"
        printf '[Image1]\r\n' >"$files/later"
        type_of() {
            XDG_DATA_HOME="$prefix/share" XDG_DATA_DIRS=/usr/share \
                gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
        }
        for name in walk.kvr walk; do
            [ "$(type_of "$files/$name")" = application/x-kelvaro-project ] ||
                fail "$name is taken for $(type_of "$files/$name")"
        done
        for name in unix later; do
            [ "$(type_of "$files/$name")" != application/x-kelvaro-project ] ||
                fail "$name is taken for a project"
        done
    fi
fi

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch the menu entry"
grep -q '<release version="2.3" date="' "$metainfo" || fail "the metainfo lacks the release"
grep -q '<mediatype>application/x-kelvaro-project</mediatype>' "$metainfo" ||
    fail "the metainfo lacks the MIME type"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic "$metainfo" || fail "the metainfo is not valid"
fi

page="$prefix/share/man/man1/kelvaro.1"
[ -f "$page" ] || fail "no manual page"
grep -q "^\.TH KELVARO 1 .*\"Kelvaro 2.3\"" "$page" || fail "the manual page's version"
grep -qF "$prefix/share/applications/$id.desktop" "$page" ||
    fail "the manual page does not name the installed files"

cmp -s "$prefix/share/doc/kelvaro/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "no licence"
echo "install: ok"
