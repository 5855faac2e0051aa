#!/usr/bin/env bash
# Saves PNG screenshots of the uninstaller's three pages (confirm, progress, farewell) and of
# the progress page of an uninstall whose worker could not start, taken from the window's canvas
# with the real script and resource pack, into the build tree: build/x64/uninstall-page1.png ..
# uninstall-page3.png and uninstall-page2-failed.png. Builds the x64 tree first.
#
# Windows draws the Chinese label texts through its linked fallback fonts; the throwaway Wine
# prefix has none, so the run links the default face to WenQuanYi Micro Hei when it is
# installed (Debian: fonts-wqy-microhei), as Windows links it to its own Chinese face.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/tools/build.sh" x64 --tests

run_snapshot() {
    if [ -f /usr/share/fonts/truetype/wqy/wqy-microhei.ttc ]; then
        "$WINELOADER" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
            /v Tahoma /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1 || true
    else
        echo "fonts-wqy-microhei is not installed: Chinese label texts show as boxes" >&2
    fi
    bash "$root/tools/wine-run.sh" "$root/build/x64/tests/bin/UninstallSnapshot.exe"
}
export -f run_snapshot
export root
bash "$root/tools/wine-session.sh" bash -c run_snapshot
ls -1 "$root"/build/x64/uninstall-page*.png
