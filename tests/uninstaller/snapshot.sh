#!/usr/bin/env bash
# Saves PNG screenshots of the uninstaller's three pages (confirm, progress, farewell), taken
# from the window's canvas with the real script and resource pack, into the build tree:
# build/x64/uninstall-page1.png .. uninstall-page3.png. Builds the x64 tree first.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/tools/build.sh" x64 --tests
bash "$root/tools/wine-session.sh" "$root/tools/wine-run.sh" "$root/build/x64/tests/bin/UninstallSnapshot.exe"
ls -1 "$root"/build/x64/uninstall-page*.png
