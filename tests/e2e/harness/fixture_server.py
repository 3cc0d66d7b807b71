"""The HTTPS fixture server for the panel pages and the reports they POST."""

import http.server
import json
import os
import socketserver
import ssl
import threading
import time
import urllib.parse

from .paths import TLS_CERT, TLS_KEY


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "vexlo-fixture"

    def log_message(self, fmt, *args):  # quiet: tests read server.requests instead
        pass

    def _host(self):
        return (self.headers.get("Host") or "").split(":")[0].lower()

    def _send(self, status, headers, body):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _custom(self, path):
        for method, route, fn in self.server.fixture.handlers:
            if method == self.command and route == path:
                answer = fn(self)
                if answer is not None:
                    self._send(*answer)
                    return True
        return False

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        self.server.fixture.record(self.command, self._host(), path)
        if self._custom(path):
            return
        found = self.server.fixture.find_page(self._host(), path)
        if found is None:
            self._send(404, {"Content-Type": "text/plain"}, b"not found")
            return
        with open(found, "rb") as f:
            body = f.read()
        self._send(200, {"Content-Type": _content_type(found)}, body)

    do_HEAD = do_GET

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        self.server.fixture.record(self.command, self._host(), path)
        if self._custom(path):
            return
        body = self._body()
        if path != "/report":
            self._send(404, {"Content-Type": "text/plain"}, b"not found")
            return
        try:
            report = json.loads(body.decode("utf-8"))
            if not isinstance(report, dict) or not isinstance(report.get("name"), str):
                raise ValueError("a report is an object with a name")
        except (ValueError, UnicodeDecodeError) as e:
            self._send(400, {"Content-Type": "text/plain"}, str(e).encode())
            return
        report["_host"] = self._host()
        self.server.fixture.add_report(report)
        self._send(204, {}, b"")


def _content_type(path):
    ext = os.path.splitext(path)[1].lower()
    return {
        ".js": "text/javascript; charset=utf-8",
        ".json": "application/json",
        ".css": "text/css; charset=utf-8",
        ".png": "image/png",
        ".txt": "text/plain; charset=utf-8",
    }.get(ext, "text/html; charset=utf-8")


class _TLSServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def get_request(self):
        sock, addr = super().get_request()
        # The handshake runs in the handler's thread, so a stalled client blocks nobody.
        return self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr

    def finish_request(self, request, client_address):
        try:
            request.settimeout(30)
            request.do_handshake()
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # a client that went away mid-request is no test failure


class FixtureServer:
    """The HTTPS server for the panel pages; see the package documentation."""

    def __init__(self, pages_dir):
        self.pages_dir = os.path.abspath(pages_dir)
        self.handlers = []
        self.requests = []
        self._reports = []
        self._cond = threading.Condition()
        self._httpd = _TLSServer(("127.0.0.1", 0), _Handler)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(TLS_CERT, TLS_KEY)
        self._httpd.tls = tls
        self._httpd.fixture = self
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
        self._thread.start()

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()

    def add_handler(self, method, path, fn):
        self.handlers.append((method.upper(), path, fn))

    def record(self, method, host, path):
        with self._cond:
            self.requests.append((method, host, path))

    def find_page(self, host, path):
        rel = urllib.parse.unquote(path).lstrip("/")
        candidates = []
        for base in (os.path.join(self.pages_dir, host), self.pages_dir):
            full = os.path.normpath(os.path.join(base, rel))
            if not full.startswith(self.pages_dir + os.sep) and full != self.pages_dir:
                continue  # never outside the pages folder
            if path.endswith("/"):
                candidates.append(os.path.join(full, "index.html"))
            else:
                candidates.append(full)
                if not os.path.splitext(full)[1]:
                    candidates.append(full + ".html")
        for c in candidates:
            if os.path.isfile(c):
                return c
        return None

    def add_report(self, report):
        with self._cond:
            self._reports.append(report)
            self._cond.notify_all()

    def reports(self, name=None):
        with self._cond:
            return [r for r in self._reports if name is None or r["name"] == name]

    def wait_report(self, name, timeout=30):
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for r in self._reports:
                    if r["name"] == name:
                        return r
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = sorted({r["name"] for r in self._reports})
                    raise AssertionError(f"no report {name!r} within {timeout}s (seen: {seen})")
                self._cond.wait(left)
