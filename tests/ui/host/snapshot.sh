#!/usr/bin/env bash
# Saves a PNG of the test pack's gallery window (every control of the UI framework in its
# states) into the build tree: build/x64/ui-gallery.png. Builds the x64 tree first.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
bash "$root/tools/build.sh" x64 --tests
bash "$root/tools/wine-session.sh" "$root/tools/wine-run.sh" "$root/build/x64/tests/bin/UiGallery.exe"
echo "saved: $root/build/x64/ui-gallery.png"
