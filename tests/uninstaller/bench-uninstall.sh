#!/usr/bin/env bash
# Benchmark (not a test): the uninstall worker against "cmd /c rd /s /q" on the same generated
# installation of 20,000 files, under the same Wine. Run command two first (it builds the program).
#   tests/uninstaller/bench-uninstall.sh [files]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench=$root/build/x64/tests/bin/UninstallBench.exe
[ -f "$bench" ] || { echo "build the tests first: bash tools/test.sh" >&2; exit 2; }
VELMORA_TEST_LIMIT=900 bash "$root/tools/wine-session.sh" "$root/tools/wine-run.sh" "$bench" "$@"
