#!/usr/bin/env bash
# One source tree, three programs: the toolkit's headers are included only by the Qt desktop, the
# system's Windows headers only by the Win32 desktop and the Windows system layer, and the
# browser's (emscripten's) only by the page's desktop and the POSIX layer it runs on. Anything else
# that includes them ties the logic to one platform, which the other build finds out too late.
set -euo pipefail
src=${1:?usage: system_headers.sh SOURCE_FOLDER}
cd "$src"

status=0

# refuse WHAT CASE HEADER_PATTERN ALLOWED_FOLDERS: includes of matching headers outside the
# folders; CASE is -i where the system ignores the case of file names, else --.
refuse() {
    local strays what=$1 case=$2
    shift 2
    strays=$(grep -rnE --include='*.h' --include='*.cpp' "$case" \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($1)>" . | grep -vE "^\./($2)/" || true)
    if [ -n "$strays" ]; then
        echo "$what headers outside $2:"
        echo "$strays"
        status=1
    fi
}

# Qt's headers are named Q…, and Qt…/… for its modules, which tells them from <queue>.
refuse Qt -- 'Qt?[A-Z][A-Za-z]*(/[A-Za-z]+)?' 'platform/qt'
refuse Windows -i \
    '(windows|windowsx|commctrl|commdlg|shellapi|shlobj|shlwapi|psapi|mmsystem|ole2|objbase|uxtheme|dwmapi|winuser|winbase|winnt)\.h' \
    'platform/win32|platform/windows'
refuse Emscripten -- 'emscripten(/[a-z_]+)?\.h' 'platform/web|platform/posix'
exit $status
