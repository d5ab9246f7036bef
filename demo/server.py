#!/usr/bin/env python3
"""The local demo of the web application host and the update host (Python standard library only).

    python3 demo/server.py --state DIR [--pages DIR ...]

Serves the same pages over https on ports 443 and 8443 and over http on port 80, for every demo
host (demo/hosts.py) and IP address; it is meant to run inside demo/sandbox.py, whose certificate
it uses. Files under the state folder are how tests talk to it:

- requests.jsonl (written): one JSON object per request, in arrival order: `t` (monotonic clock,
  seconds, comparable with time.monotonic() of other processes), `scheme`, `port`, `method`,
  `path` (with the query), `host`, `user_agents` (every User-Agent value), `cookies` (every Cookie
  value), `headers` (all, as [name, value] pairs).
- reports.jsonl (written): one object per POST to /__report: `t`, `host`, `port`, `path`, `body`
  (the posted JSON).
- routes.json (read on every request, optional): a list of canned responses that take precedence
  over the pages: {"path": "/x", "host": optional name, "status": 200, "headers": {...},
  "body": text | "file": page-relative path}; the first entry whose path (without query) and host
  match wins. How the body travels can be changed (for tests of HTTP clients):
  "framing": "length" (the default: Content-Length), "chunked", or "close" (no length; the
  connection closes after the body); "pieces": the body is written in pieces of this many bytes;
  "cut_after": N (the full Content-Length announced, N bytes sent, the connection dropped);
  "stall_after": N (N bytes of the body sent, then nothing, the connection held open for up to
  "stall_seconds", default 60); "stall_before_head": true (nothing sent at all, likewise).
- ready (written): appears once every port listens.

Built-in paths: /__echo (answers a JSON description of the request: method, path, headers, body),
/login (the login page, which also counts visits in the cookie `orvalia_visits`),
/__beacon (answers 204; pages hit it when loaded, so its request time marks the load), /__report.
On the update host, /desktop/... answers 204 (nothing newer) unless a route serves an offer (see
demo/update_offer.py). Every other path is a file from the first --pages folder that has it.
"""
import argparse
import http.server
import json
import mimetypes
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.cookies import SimpleCookie

HERE = os.path.dirname(os.path.abspath(__file__))
VISITS_COOKIE = "orvalia_visits"
SHAPE_KEYS = ("framing", "pieces", "cut_after", "stall_after", "stall_seconds", "stall_before_head")


class State:
    """The state folder and the one lock that keeps its log lines whole and in arrival order."""

    def __init__(self, folder: str, page_roots: list[str]):
        self.folder = folder
        self.page_roots = [os.path.realpath(root) for root in page_roots]
        self.lock = threading.Lock()  # guards appends to requests.jsonl and reports.jsonl

    def append(self, name: str, record: dict) -> None:
        line = json.dumps(record, ensure_ascii=False) + "\n"
        with self.lock, open(os.path.join(self.folder, name), "a", encoding="utf-8") as f:
            f.write(line)

    def routes(self) -> list:
        try:
            with open(os.path.join(self.folder, "routes.json"), encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return []

    def page_file(self, relative: str) -> str | None:
        """The file for a page path, never outside the page folders."""
        for root in self.page_roots:
            candidate = os.path.realpath(os.path.join(root, relative.lstrip("/")))
            if candidate.startswith(root + os.sep) and os.path.isfile(candidate):
                return candidate
        return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 30  # an idle keep-alive connection ends after this
    server_version = "OrvaliaDemo/1"
    sys_version = ""

    @property
    def state(self) -> State:
        return self.server.state

    def log_message(self, format, *args):  # noqa: A002 - the requests log replaces it
        pass

    def _log_request(self) -> None:
        self.state.append("requests.jsonl", {
            "t": time.monotonic(),
            "scheme": self.server.scheme,
            "port": self.server.server_address[1],
            "method": self.command,
            "path": self.path,
            "host": self.headers.get("Host", ""),
            "user_agents": self.headers.get_all("User-Agent") or [],
            "cookies": self.headers.get_all("Cookie") or [],
            "headers": [[name, value] for name, value in self.headers.items()],
        })

    def _host_name(self) -> str:
        host = self.headers.get("Host", "")
        return host[:host.find("]") + 1] if host.startswith("[") else host.split(":", 1)[0]

    def _send(self, status: int, body: bytes = b"", headers: dict | None = None) -> None:
        self.send_response(status)
        headers = dict(headers or {})
        headers.setdefault("Cache-Control", "no-store")
        for name, value in headers.items():
            for item in value if isinstance(value, list) else [value]:
                self.send_header(name, item)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _read_body(self) -> bytes:
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _send_shaped(self, status: int, body: bytes, headers: dict, shape: dict) -> None:
        """A response whose body travels as the route asks: framing, pieces, a cut or a stall."""
        stall_seconds = shape.get("stall_seconds", 60)
        if shape.get("stall_before_head"):
            self._hold(stall_seconds)
            return
        framing = shape.get("framing", "length")
        self.send_response(status)
        for name, value in headers.items():
            for item in value if isinstance(value, list) else [value]:
                self.send_header(name, item)
        if framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        elif framing == "close":
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        limit = len(body)
        for key in ("cut_after", "stall_after"):
            if key in shape:
                limit = min(limit, shape[key])
        size = shape.get("pieces") or max(limit, 1)
        for start in range(0, limit, size):
            piece = body[start:min(start + size, limit)]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if framing == "chunked" else piece)
            self.wfile.flush()
        if "stall_after" in shape:
            self._hold(stall_seconds)
            return
        if "cut_after" in shape:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)  # dropped: no TLS close, no end of body
            return
        if framing == "chunked":
            self.wfile.write(b"0\r\n\r\n")
        elif framing == "close":
            self.close_connection = True
            try:
                self.connection.unwrap()  # the TLS close marks the end of the body
            except (OSError, ValueError):
                pass

    def _hold(self, seconds: float) -> None:
        """Keeps the connection open and silent until the client leaves or the time is up."""
        self.close_connection = True
        self.connection.settimeout(seconds)
        try:
            while self.connection.recv(1024):
                pass
        except OSError:
            pass

    def _serve_file(self, relative: str, extra_headers: dict | None = None, status: int = 200,
                    shape: dict | None = None) -> None:
        path = self.state.page_file(relative)
        if path is None:
            self._send(404, b"not found\n", {"Content-Type": "text/plain; charset=utf-8"})
            return
        with open(path, "rb") as f:
            body = f.read()
        content_type = mimetypes.guess_type(path)[0] or "application/octet-stream"
        if content_type.startswith("text/") or content_type.endswith("javascript"):
            content_type += "; charset=utf-8"
        headers = {"Content-Type": content_type, **(extra_headers or {})}
        if shape:
            self._send_shaped(status, body, {"Cache-Control": "no-store", **headers}, shape)
        else:
            self._send(status, body, headers)

    def _canned(self, path: str) -> dict | None:
        host = self._host_name()
        for route in self.state.routes():
            if route.get("path") == path and route.get("host") in (None, host):
                return route
        return None

    def _visits_cookie(self) -> str:
        cookie = SimpleCookie()
        for value in self.headers.get_all("Cookie") or []:
            try:
                cookie.load(value)
            except Exception:  # a malformed cookie header counts as no visit yet
                pass
        morsel = cookie.get(VISITS_COOKIE)
        visits = int(morsel.value) + 1 if morsel and morsel.value.isdigit() else 1
        secure = "; Secure" if self.server.scheme == "https" else ""
        return f"{VISITS_COOKIE}={visits}; Path=/; Max-Age=31536000; SameSite=Lax{secure}"

    def _described(self, body: bytes) -> dict:
        """The request as /__echo answers it: method, path, headers by lower-case name (the last of
        a repeated one), the body as text (bytes that are not UTF-8 replaced) and as byte values."""
        return {"method": self.command, "path": self.path,
                "headers": {name.lower(): value for name, value in self.headers.items()},
                "body": body.decode("utf-8", "replace"), "bodyBytes": list(body)}

    def _handle(self) -> None:
        self._log_request()
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        body = self._read_body() if self.command in ("POST", "PUT") else b""

        route = self._canned(path)
        if route is not None:
            headers = route.get("headers", {})
            shape = {key: route[key] for key in SHAPE_KEYS if key in route}
            if "file" in route:
                self._serve_file(route["file"], headers, route.get("status", 200), shape)
            else:
                text = route.get("body", "")
                body = text.encode() if isinstance(text, str) else text
                if shape:
                    self._send_shaped(route.get("status", 200), body, {"Cache-Control": "no-store", **headers}, shape)
                else:
                    self._send(route.get("status", 200), body, headers)
        elif self._host_name() == self.server.update_host and path.startswith("/desktop/"):
            self._send(204)
        elif path == "/__beacon":
            self._send(204)
        elif path == "/__report" and self.command == "POST":
            try:
                report = json.loads(body or b"null")
            except ValueError as error:
                self._send(400, f"bad JSON: {error}\n".encode())
                return
            self.state.append("reports.jsonl", {"t": time.monotonic(), "host": self.headers.get("Host", ""),
                                                "port": self.server.server_address[1], "path": self.path,
                                                "body": report})
            self._send(204)
        elif path == "/__echo":
            self._send(200, json.dumps(self._described(body)).encode(), {"Content-Type": "application/json"})
        elif path == "/login":
            self._serve_file("login.html", {"Set-Cookie": self._visits_cookie()})
        elif path == "/":
            self._send(302, headers={"Location": "/login?desktop=1"})
        else:
            self._serve_file(path)

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = _handle


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port: int, state: State, tls: ssl.SSLContext | None):
        super().__init__(("0.0.0.0", port), Handler)
        self.state = state
        self.tls = tls
        self.update_host = ""
        self.scheme = "https" if tls else "http"

    def finish_request(self, request, client_address):
        # The TLS handshake runs in the connection's own thread, so a stalled client never blocks
        # the accepting one.
        if not self.tls:
            super().finish_request(request, client_address)
            return
        request.settimeout(Handler.timeout)
        try:
            connection = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        with connection:
            super().finish_request(connection, client_address)


def main() -> int:
    sys.path.insert(0, HERE)
    import hosts

    parser = argparse.ArgumentParser(description="Demo servers of the web application and update hosts")
    parser.add_argument("--state", required=True, help="folder for the request log, reports and routes")
    parser.add_argument("--pages", action="append", default=[], help="page folder (repeatable, first wins)")
    parser.add_argument("--cert", help="certificate chain (default: the sandbox's server.pem)")
    parser.add_argument("--key", help="private key (default: the sandbox's server.key)")
    args = parser.parse_args()

    material = os.environ.get("ORVALIA_SANDBOX", "")
    cert = args.cert or os.path.join(material, "server.pem")
    key = args.key or os.path.join(material, "server.key")
    os.makedirs(args.state, exist_ok=True)
    state = State(args.state, args.pages + [os.path.join(HERE, "pages")])

    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(cert, key)
    servers = [Server(port, state, tls) for port in hosts.HTTPS_PORTS]
    servers += [Server(port, state, None) for port in hosts.HTTP_PORTS]
    for server in servers:
        server.update_host = hosts.host("update").name
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(os.path.join(args.state, "ready"), "w") as f:
        f.write(json.dumps({"pid": os.getpid()}) + "\n")
    threading.Event().wait()  # runs until killed
    return 0


if __name__ == "__main__":
    sys.exit(main())
