#!/usr/bin/env bash
# One source tree, two programs: the toolkit's headers are included only by the Qt desktop, and the
# system's Windows headers only by the Win32 desktop and the Windows system layer. Anything else
# that includes them ties the logic to one platform, which the other build finds out too late.
set -euo pipefail
src=${1:?usage: system_headers.sh SOURCE_FOLDER}
cd "$src"

windows='windows|windowsx|commctrl|commdlg|shellapi|shlobj|shlwapi|psapi|mmsystem|ole2|objbase|uxtheme|dwmapi|winuser|winbase|winnt'
status=0

strays=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<Qt?[A-Z][A-Za-z]*(/[A-Za-z]+)?>" \
    --include='*.h' --include='*.cpp' . | grep -v '^\./platform/qt/' || true)
if [ -n "$strays" ]; then
    echo "Qt headers outside platform/qt:"
    echo "$strays"
    status=1
fi
strays=$(grep -rniE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($windows)\.h>" \
    --include='*.h' --include='*.cpp' . | grep -vE '^\./platform/(win32|windows)/' || true)
if [ -n "$strays" ]; then
    echo "Windows headers outside platform/win32 and platform/windows:"
    echo "$strays"
    status=1
fi
exit $status
