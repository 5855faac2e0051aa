#!/usr/bin/env bash
# Download throughput of DownloadFile (DownloadBench.exe under wine64) against the curl
# command-line tool, both fetching one 512 MiB file from the loopback test server into a file.
# Rounds are interleaved; the best of each side is compared.
#   bash tests/foundation/net/bench-download.sh [BUILD_TREE]      (default: build/x64)
# Needs the curl command-line tool (`apt-get install curl`), which the build does not.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
tree=$(cd "${1:-$root/build/x64}" && pwd)
bench=$tree/tests/bin/DownloadBench.exe
[ -f "$bench" ] || { echo "missing $bench: build the tree with tests first" >&2; exit 2; }
command -v curl >/dev/null || { echo "the curl command-line tool is missing" >&2; exit 2; }
if [ -z "${WINEPREFIX:-}" ]; then
    exec bash "$root/tools/wine-session.sh" bash "$0" "$tree"
fi

mib=512
rounds=${BENCH_ROUNDS:-3}
work=$WINEPREFIX/drive_c/download-bench
mkdir -p "$work"
head -c $((mib << 20)) /dev/urandom >"$work/source.bin"

# A minimal server that hands the file to the kernel (sendfile), so that the server side is not
# what limits either client.
python3 - "$work/source.bin" "$work/port" >"$work/server.log" 2>&1 <<'PY' &
import os, socket, sys, threading
path, port_file = sys.argv[1], sys.argv[2]
size = os.path.getsize(path)
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
with open(port_file + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.replace(port_file + ".tmp", port_file)

def serve(conn):
    with conn:
        request = b""
        while b"\r\n\r\n" not in request:
            data = conn.recv(65536)
            if not data:
                return
            request += data
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                     b"Content-Length: %d\r\nConnection: close\r\n\r\n" % size)
        with open(path, "rb") as f:
            conn.sendfile(f)

while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
PY
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")
url=http://127.0.0.1:$port/big.bin

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
min() { awk "BEGIN { print ($1 < $2) ? $1 : $2 }"; }

"$WINELOADER" "$bench" "$url" 'C:\download-bench\warm.bin' >/dev/null   # Wine and caches warm
rm -f "$work/warm.bin"

curl_seconds=999999 download_seconds=999999
for _ in $(seq 1 "$rounds"); do
    start=$(now)
    curl -s -f -o "$work/curl.bin" "$url"
    curl_seconds=$(min "$curl_seconds" "$(calc "$(now) - $start")")
    rm -f "$work/curl.bin"

    read -r bytes seconds < <("$WINELOADER" "$bench" "$url" 'C:\download-bench\ours.bin' | tr -d '\r')
    [ "$bytes" -eq $((mib << 20)) ] || { echo "DownloadFile wrote $bytes bytes" >&2; exit 1; }
    download_seconds=$(min "$download_seconds" "$seconds")
    rm -f "$work/ours.bin"
done

printf 'curl command-line tool: %8.1f MiB/s\n' "$(calc "$mib / $curl_seconds")"
printf 'DownloadFile (wine64):  %8.1f MiB/s\n' "$(calc "$mib / $download_seconds")"
printf 'ratio DownloadFile/curl throughput: %.2f\n' "$(calc "$curl_seconds / $download_seconds")"
