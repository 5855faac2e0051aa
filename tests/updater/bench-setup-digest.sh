#!/usr/bin/env bash
# Times the stager's file digest (SetupDigestBench.exe under wine64) against md5sum on one
# 256 MiB file and prints the ratio.
#   bash tests/updater/bench-setup-digest.sh [BUILD_TREE]      (default: build/x64)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(cd "${1:-$root/build/x64}" && pwd)
bench=$tree/tests/bin/SetupDigestBench.exe
[ -f "$bench" ] || { echo "missing $bench: build the tree with tests first" >&2; exit 2; }
if [ -z "${WINEPREFIX:-}" ]; then
    exec bash "$root/tools/wine-session.sh" bash "$0" "$tree"
fi

# The file lives on the session's C: drive, which goes away with the session.
file=$WINEPREFIX/drive_c/digest-bench.bin
head -c $((256 << 20)) /dev/urandom >"$file"
cat "$file" >/dev/null   # both runs read from the page cache

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
min() { awk "BEGIN { print ($1 < $2) ? $1 : $2 }"; }

# Best of three runs each, so that other work on the machine disturbs the result less. The
# wine64 process is started once on an empty file first, so that Wine's own start-up is warm.
: >"$WINEPREFIX/drive_c/digest-bench-empty.bin"
"$WINELOADER" "$bench" 'C:\digest-bench-empty.bin' >/dev/null

md5sum_seconds=999999 hash_seconds=999999 process_seconds=999999
for _ in 1 2 3; do
    start=$(now)
    expected=$(md5sum "$file" | cut -d' ' -f1)
    md5sum_seconds=$(min "$md5sum_seconds" "$(calc "$(now) - $start")")

    start=$(now)
    read -r digest seconds < <("$WINELOADER" "$bench" 'C:\digest-bench.bin' | tr -d '\r')
    process_seconds=$(min "$process_seconds" "$(calc "$(now) - $start")")
    hash_seconds=$(min "$hash_seconds" "$seconds")
    if [ "${digest,,}" != "$expected" ]; then
        echo "digest mismatch: stager $digest, md5sum $expected" >&2
        exit 1
    fi
done

printf 'md5sum:              %.3f s\n' "$md5sum_seconds"
printf 'stager digest:       %.3f s (hashing), %.3f s (whole wine64 process)\n' \
    "$hash_seconds" "$process_seconds"
printf 'ratio stager/md5sum: %.2f (hashing), %.2f (whole process)\n' \
    "$(calc "$hash_seconds / $md5sum_seconds")" "$(calc "$process_seconds / $md5sum_seconds")"
