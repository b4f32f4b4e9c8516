#!/usr/bin/env bash
# The manual page: it renders without a groff warning, its NAME line makes a whatis entry, and
# it lists exactly the options `kelvaro --help` lists.
#   man_page.sh PROGRAM PAGE   (PAGE: the page as the build configured it)
set -euo pipefail

program=$1
page=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Every option word: a dash or two and letters, standing after a blank or an opening bracket.
options() {
    grep -oE '(^|[[:space:][])--?[a-z][a-z-]*' | sed -E 's/^[[:space:][]+//' | sort -u
}

warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"

# -Tascii: plain hyphens (letters beyond ASCII drop out, so headings are matched without them);
# -P-cbou: no overstriking, so words stay searchable.
rendered=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
[ -n "$rendered" ] || fail "the page renders to nothing"

if command -v lexgrog >/dev/null; then
    lexgrog "$page" | grep -q ': "kelvaro - ' || fail "no whatis entry: $(lexgrog "$page")"
fi

help_options=$("$program" --help | options)
page_options=$(options <<<"$rendered")
[ -n "$help_options" ] || fail "--help lists no options"
if [ "$help_options" != "$page_options" ]; then
    echo "--help and the manual page list different options:" >&2
    diff <(echo "$help_options") <(echo "$page_options") >&2 || true
    exit 1
fi

# And each option --help explains on a line of its own has a paragraph of its own in OPTIONEN.
help_described=$("$program" --help | grep -E '^ +-' | options)
page_described=$(sed -n '/^OPTIONEN$/,/^[^ ]/p' <<<"$rendered" | grep -E '^ {7}-' | options)
if [ "$help_described" != "$page_described" ]; then
    echo "--help and the manual page explain different options:" >&2
    diff <(echo "$help_described") <(echo "$page_described") >&2 || true
    exit 1
fi

# Every form of the command --help gives stands in the page's synopsis.
synopsis=$(sed -n '/^[^ ]*BERSICHT$/,/^BESCHREIBUNG$/p' <<<"$rendered" | tr -s ' \n' ' ')
while read -r form; do
    form=$(tr -s ' ' <<<"$form")
    grep -qF -- "$form" <<<"$synopsis" || fail "the synopsis lacks: $form"
done < <("$program" --help | sed -n 's/^\(Aufruf:\)\? *\(kelvaro .*\)$/\2/p')

# The statuses --help names are explained.
for status in 0 1 2; do
    sed -n '/^R[^ ]*CKGABEWERT$/,/^DATEIEN$/p' <<<"$rendered" | grep -qE "^ +$status( |$)" ||
        fail "status $status is not explained"
done
echo "manual page: ok ($(wc -w <<<"$page_options") options)"
