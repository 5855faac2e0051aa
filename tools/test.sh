#!/usr/bin/env bash
# Command two: sets up, builds the x86-64 tree with its tests and runs every test under
# wine64 on an Xvfb display.  Extra arguments go to ctest (for example -R UninstallScriptTest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/tools/build.sh" x64 --tests
exec bash "$root/tools/wine-session.sh" ctest --test-dir "$root/build/x64" --output-on-failure \
    -j "$(nproc)" --timeout 300 "$@"
