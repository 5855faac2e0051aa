#!/usr/bin/env bash
# The game centre's start on the browser's thread (StartupCheck + Init of StartupBench.exe under
# wine64) with a 20,000-record catalogue, 2,000 game-info records and 1,000 user games, against
# TinyXML parsing the same three files alone. Rounds are interleaved, each in a new process;
# the best of each side is compared.
#   bash tests/games/ludora/bench-startup.sh [BUILD_TREE]      (default: build/x64)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
tree=$(cd "${1:-$root/build/x64}" && pwd)
bench=$tree/tests/bin/StartupBench.exe
[ -f "$bench" ] || { echo "missing $bench: build the tree with tests first" >&2; exit 2; }
if [ -z "${WINEPREFIX:-}" ]; then
    exec bash "$root/tools/wine-session.sh" bash "$0" "$tree"
fi

rounds=${BENCH_ROUNDS:-5}
run() { "$WINELOADER" "$bench" "$@" | tr -d '\r'; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
min() { awk "BEGIN { print ($1 < $2) ? $1 : $2 }"; }

run prepare
run tinyxml >/dev/null   # Wine and the page cache warm
ludora_seconds=999999 tinyxml_seconds=999999
for _ in $(seq 1 "$rounds"); do
    run prepare
    ludora_seconds=$(min "$ludora_seconds" "$(run ludora)")
    tinyxml_seconds=$(min "$tinyxml_seconds" "$(run tinyxml)")
done

printf 'StartupCheck + Init:      %.1f ms\n' "$(calc "$ludora_seconds * 1000")"
printf 'TinyXML, the three files: %.1f ms\n' "$(calc "$tinyxml_seconds * 1000")"
printf 'ratio start/TinyXML: %.2f\n' "$(calc "$ludora_seconds / $tinyxml_seconds")"
