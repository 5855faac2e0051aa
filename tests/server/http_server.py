#!/usr/bin/env python3
"""Loopback HTTP server for the tests, scripted over its own control paths.

Control paths (JSON in and out):
  POST /__control/route   {"path": "/x", "responses": [RESPONSE, ...]}  or  {"path": ..., RESPONSE}
  POST /__control/reset   forget every route and the request log
  GET  /__control/log     the requests served so far, oldest first
  GET  /__control/closed  a loopback port with nothing listening on it (the server keeps it
                          bound, without listening, for its whole life, so no one else gets it)
  GET  /__control/tls     the TLS listeners: {NAME: {"port": P, "connections": N,
                          "certificate": PEM}}, empty without certificates

TLS: when VELMORA_TEST_TLS_DIR names a folder of certificates (tests/server/make-tls.sh), one
more listener per certificate ("trusted", "unknown_ca", "wrong_host", "expired") serves the
same routes over TLS; its requests are logged with "tls" set to its name, and "connections"
counts the clients that reached it, handshake or not.

RESPONSE keys (all optional): status (200), body (text), body_b64, file (path relative to the
source tree), headers ({name: value}), redirect (Location, status 302 unless given),
truncate (send only this many body bytes of a longer announced length, then close),
drop (close without answering), stall (seconds to stay silent before closing, at most 60),
delay (seconds to wait before answering, at most 60), rate (bytes per second for the body).
A route's responses are used in order; the last one repeats. A GET with "Range: bytes=N-" of a
200 answer gets the rest of the body from byte N as a 206 answer.
"""
import argparse
import base64
import json
import os
import socket
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

SOURCE_DIR = os.environ.get("VELMORA_SOURCE_DIR", os.getcwd())
lock = threading.Lock()
routes = {}
request_log = []


closed_sockets = []
tls_listeners = {}   # name -> {"port": P, "connections": N, "certificate": PEM}
TLS_NAMES = ("trusted", "unknown_ca", "wrong_host", "expired")


def closed_port():
    """A bound socket that never listens: connections to its port are refused, and the port
    cannot be handed to anything else while the server lives."""
    if not closed_sockets:
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        closed_sockets.append(s)
    return closed_sockets[0].getsockname()[1]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def _json(self, status, value):
        data = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _control(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        name = urlsplit(self.path).path[len("/__control/"):]
        with lock:
            if name == "reset":
                routes.clear()
                request_log.clear()
                return self._json(200, {"ok": True})
            if name == "log":
                return self._json(200, list(request_log))
            if name == "closed":
                return self._json(200, {"port": closed_port()})
            if name == "tls":
                return self._json(200, tls_listeners)
            if name == "route":
                spec = json.loads(body or b"{}")
                responses = spec.pop("responses", None) or [spec]
                routes[spec.get("path") or responses[0].get("path")] = responses
                return self._json(200, {"ok": True})
        self._json(404, {"error": "unknown control path"})

    def _next_response(self, path):
        with lock:
            responses = routes.get(path)
            if not responses:
                return None
            return responses.pop(0) if len(responses) > 1 else responses[0]

    def _body_of(self, response):
        if "body_b64" in response:
            return base64.b64decode(response["body_b64"])
        if "file" in response:
            with open(os.path.join(SOURCE_DIR, response["file"]), "rb") as f:
                return f.read()
        return response.get("body", "").encode()

    def _range_start(self):
        value = self.headers.get("Range", "")
        if not value.startswith("bytes=") or not value.endswith("-"):
            return None
        try:
            return int(value[len("bytes="):-1])
        except ValueError:
            return None

    def _serve(self):
        if self.path.startswith("/__control/"):
            return self._control()
        parts = urlsplit(self.path)
        with lock:
            request_log.append({"method": self.command, "path": parts.path, "query": parts.query,
                                "target": self.path, "tls": self.server.tls_name,
                                "headers": {k: v for k, v in self.headers.items()}})
        response = self._next_response(parts.path)
        if response is None:
            return self._json(404, {"error": "no route"})
        if response.get("drop"):
            self.close_connection = True
            return
        if "stall" in response:
            time.sleep(min(float(response["stall"]), 60))
            self.close_connection = True
            return
        if "delay" in response:
            time.sleep(min(float(response["delay"]), 60))
        status = int(response.get("status", 302 if "redirect" in response else 200))
        body = b"" if "redirect" in response else self._body_of(response)
        content_range = None
        first = self._range_start()
        if status == 200 and first is not None and 0 < first < len(body) and "truncate" not in response:
            content_range = "bytes %d-%d/%d" % (first, len(body) - 1, len(body))
            body = body[first:]
            status = 206
        self.send_response(status)
        for name, value in response.get("headers", {}).items():
            self.send_header(name, value)
        if content_range:
            self.send_header("Content-Range", content_range)
        if "redirect" in response:
            self.send_header("Location", response["redirect"])
        self.send_header("Content-Length", str(len(body)))
        if "truncate" in response:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        if "truncate" in response:
            self.wfile.write(body[:int(response["truncate"])])
            self.wfile.flush()
            self.close_connection = True
            return
        rate = float(response.get("rate", 0))
        if rate > 0:
            chunk = max(1, int(rate / 10))
            for i in range(0, len(body), chunk):
                self.wfile.write(body[i:i + chunk])
                self.wfile.flush()
                time.sleep(0.1)
        else:
            self.wfile.write(body)

    do_GET = _serve
    do_POST = _serve
    do_HEAD = _serve


class Server(ThreadingHTTPServer):
    daemon_threads = True
    tls_name = ""


class TlsServer(Server):
    """The handshake runs on the request's own thread, so a client that never completes one
    holds up no other; a failed handshake is the client's refusal and is not an error here."""

    def __init__(self, name, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.tls_name = name
        self.context = context

    def process_request_thread(self, request, client_address):
        with lock:
            tls_listeners[self.tls_name]["connections"] += 1
        try:
            request.settimeout(60)
            tls = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            self.shutdown_request(request)
            return
        super().process_request_thread(tls, client_address)


def start_tls_listeners(folder):
    for name in TLS_NAMES:
        certificate = os.path.join(folder, name + ".crt")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, os.path.join(folder, name + ".key"))
        server = TlsServer(name, context)
        with open(certificate) as f:
            pem = f.read()
        tls_listeners[name] = {"port": server.server_address[1], "connections": 0,
                               "certificate": pem}
        threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    tls_dir = os.environ.get("VELMORA_TEST_TLS_DIR")
    if tls_dir and os.path.isdir(tls_dir):
        start_tls_listeners(tls_dir)
    server = Server(("127.0.0.1", 0), Handler)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
