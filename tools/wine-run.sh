#!/usr/bin/env bash
# ctest's launcher for one test executable: starts the loopback HTTP test server on a free
# port, runs the executable with wine64 inside the session of tools/wine-session.sh, and
# stops the server.  The test finds the server's port in VELMORA_TEST_HTTP_PORT.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -n "${WINEPREFIX:-}" ] || { echo "run the tests through tools/test.sh" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-test.XXXXXX")
python3 "$root/tests/server/http_server.py" --port-file "$work/port" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.05; done
export VELMORA_TEST_HTTP_PORT=$(cat "$work/port" 2>/dev/null)

# Wine's helper processes (services, explorer) outlive the test and would hold ctest's output
# pipe open, so the test writes to a file that is shown afterwards.
"$WINELOADER" "$@" >"$work/output" 2>&1
rc=$?
cat "$work/output"

kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
if [ $rc -ne 0 ] && [ -s "$work/server.log" ]; then
    echo "--- test server log ---"; tail -n 30 "$work/server.log"
fi
rm -rf "$work"
exit $rc
