#!/usr/bin/env bash
# Runs a command inside a throwaway Wine session: a new WINEPREFIX and HOME, one Xvfb display,
# a pinned locale, mono and gecko installers disabled, no Z: drive (D: maps the source tree,
# so tests cannot reach the rest of the host through Wine), a throwaway CA for the test
# server's TLS listeners that this prefix trusts, and no crash dialog: a program that faults
# is ended at once.
#   tools/wine-session.sh COMMAND [ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

wine64_loader() {
    local c
    for c in /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine64 /usr/bin/wine64; do
        [ -x "$c" ] && { echo "$c"; return; }
    done
    echo "wine64 not found" >&2; exit 1
}

session=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine.XXXXXX")
export WINELOADER=$(wine64_loader)
export WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
export WINEPREFIX=$session/prefix
export HOME=$session/home
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
export VELMORA_SOURCE_DIR=$root
mkdir -p "$HOME"

xvfb_pid=""
cleanup() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$session"
}
trap cleanup EXIT

# One display for the run: the first free number from 90 upwards. The display is ready when
# its socket exists; a server that exits (another run took the number) or is not ready within
# the time limit is given up for the next number.
xvfb_ready_seconds=20
for n in $(seq 90 140); do
    [ -e /tmp/.X$n-lock ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 $((xvfb_ready_seconds * 10))); do
        [ -S /tmp/.X11-unix/X$n ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -S /tmp/.X11-unix/X$n ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        export DISPLAY=":$n"
        break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
done
[ -n "$xvfb_pid" ] || { echo "no Xvfb display could be started" >&2; exit 1; }

"$WINELOADER" wineboot -i >/dev/null 2>&1 || true
# Certificates of the test server's TLS listeners, their CA trusted by this prefix alone.
if bash "$root/tests/server/make-tls.sh" "$session/tls"; then
    export VELMORA_TEST_TLS_DIR=$session/tls
else
    echo "no test certificates: the TLS listeners are off" >&2
fi
# A fault that the program does not handle starts Wine's debugger (winedbg --auto, the prefix's
# AeDebug entry), whose crash dialog would wait on the display for a click until the test's time
# limit. Without the dialog the debugger writes its report (the fault, registers, backtrace) to
# the program's output and ends the program.
"$WINELOADER" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1 || echo "the crash dialog stays on: a test program that faults hangs" >&2
"$WINESERVER" -w
rm -f "$WINEPREFIX/dosdevices/z:"
# Wine makes the user's desktop a host link to $HOME; on Windows it is a folder of the profile,
# and the uninstaller deletes its links only where no link leads.
for desktop in "$WINEPREFIX"/drive_c/users/*/Desktop; do
    if [ -L "$desktop" ]; then rm "$desktop" && mkdir "$desktop"; fi
done
ln -sfn "$root" "$WINEPREFIX/dosdevices/d:"
# Keep a server running for the whole session so tests do not pay for its start.
"$WINESERVER" -p

"$@"
