#!/usr/bin/env bash
# ctest's launcher for one test executable: starts the loopback HTTP test server on a free
# port, runs the executable with wine64 inside the session of tools/wine-session.sh, and
# stops the server.  The test finds the server's port in VELMORA_TEST_HTTP_PORT.
#   wine-run.sh [--gtest] PROGRAM [ARGUMENT...]
# --gtest: PROGRAM is a GoogleTest program, which passes only when it prints GoogleTest's summary.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -n "${WINEPREFIX:-}" ] || {
    echo "run inside a test session: bash tools/wine-session.sh bash tools/wine-run.sh --gtest" \
        "build/x64/tests/bin/<Program>.exe [--gtest_filter=...]" >&2
    exit 2
}
gtest=0
if [ "${1:-}" = "--gtest" ]; then
    gtest=1
    shift
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-test.XXXXXX")
python3 "$root/tests/server/http_server.py" --port-file "$work/port" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.05; done
export VELMORA_TEST_HTTP_PORT=$(cat "$work/port" 2>/dev/null)

# Wine's helper processes (services, explorer) outlive the test and would hold ctest's output
# pipe open, so the test writes to a file that is shown afterwards. The run ends itself a little
# before ctest's time-out (VELMORA_TEST_LIMIT), so that a hanging test still shows its output.
limit=${VELMORA_TEST_LIMIT:-285}
timeout -k 10 "$limit" "$WINELOADER" "$@" >"$work/output" 2>&1
rc=$?
cat "$work/output"
[ $rc -eq 124 ] && echo "--- $(basename "$1") did not end within $limit s ---"
# Wine's debugger ends a program at an exception that nothing in it handles and writes its report
# (tools/wine-session.sh); the exit code it leaves is the exception's or, by a race, 0.
if [ $rc -ne 124 ] && grep -q '^wine: Unhandled ' "$work/output"; then
    echo "--- $(basename "$1") was ended at an unhandled exception: Wine's report is above ---"
    [ $rc -eq 0 ] && rc=1
fi
# Wine ends a program that overflows its stack with exit code 0, and a program may end before
# its tests start, so a GoogleTest program passes only when its tests ran to their summary.
if [ $gtest -eq 1 ] && [ $rc -ne 124 ] && ! grep -q '^\[==========\] .* ran\.' "$work/output"; then
    echo "--- $(basename "$1") ended before its tests did ---"
    [ $rc -eq 0 ] && rc=1
fi

kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
if [ $rc -ne 0 ]; then
    echo "--- $(basename "$1") exited with $rc ---"
fi
if [ $rc -ne 0 ] && [ -s "$work/server.log" ]; then
    echo "--- test server log ---"; tail -n 30 "$work/server.log"
fi
rm -rf "$work"
exit $rc
