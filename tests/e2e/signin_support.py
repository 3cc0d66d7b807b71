"""Shared sign-in pieces for the e2e tests, on top of the harness package.

In test builds the sign-in origin and the panel are both https://panel.vexlo.test, which the
harness's CONNECT proxy routes to its fixture server for the pages. SigninBackend puts the
scripted sign-in server of tests/fixtures/signin_server.py behind that same host: the fixture
server forwards the four POST endpoints to it unchanged (method, path, headers, body), so its
routes script the replies and its log records what the program sent. The session page
GET /api/sso/session is answered here: it records the full request target, sets the cookie
vx_session, reports "session@HOST" {href, panel_url, cookie} and then replaces itself with its
`next` path.

    with Session(start=False, keyring=True, shared_signin=True, pages_dir=SIGNIN_PAGES) as s, \
         SigninBackend(s) as backend:
        backend.set_routes({"POST /api/auth/refresh": {"status": 500}})
        store_record(s, "user_7", "stored-refresh-token-01")
        s.start()

Helpers: store_record / lookup_record (secret-tool on the session's bus), signin_dir (the sign-in
directory the program computes for the session's HOME and XDG_RUNTIME_DIR), read_stamp,
log_lines (the program's "[vexlo-signin] " lines), run_mode (the program in a command-line mode).
"""

import http.client
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

from harness import FIXTURES, TLS_CERT, read_port_file, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
SIGNIN_PAGES = os.path.join(HERE, "signin_pages")
SIGNIN_SERVER = os.path.join(FIXTURES, "signin_server.py")
CREDENTIAL_SERVICE = "test.vexlo.desktop.signin"
LOG_PREFIX = "[vexlo-signin] "
ENDPOINTS = ("/api/sso/ticket", "/api/sso/client-session", "/api/auth/refresh", "/api/auth/logout")
# Not forwarded: hop-by-hop headers of the connection between the program and the fixture.
_HOP_HEADERS = {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "te", "upgrade"}

_SESSION_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>session fixture</title></head><body>
<script>
(async () => {
  await fetch("/report", {method: "POST", headers: {"Content-Type": "application/json"},
    body: JSON.stringify({name: "session@" + location.host, href: location.href,
      panel_url: window.__VX_PANEL_URL === undefined ? null : window.__VX_PANEL_URL,
      cookie: document.cookie})}).catch(() => {});
  location.replace(new URLSearchParams(location.search).get("next") || "/");
})();
</script></body></html>
"""


class SigninBackend:
    def __init__(self, session):
        self.session = session
        self.session_targets = []  # full request targets of GET /api/sso/session
        self._gates = {}
        self._lock = threading.Lock()
        self._proc = None

    def __enter__(self):
        tmp = self.session.tmp
        port_file = os.path.join(tmp, "signin-server.port")
        self._routes_path = os.path.join(tmp, "signin-routes.json")
        self.set_routes({})
        self._log = open(os.path.join(tmp, "signin-server.log"), "wb")
        self._proc = subprocess.Popen(
            [sys.executable, SIGNIN_SERVER, "--port-file", port_file, "--routes", self._routes_path,
             "--log", os.path.join(tmp, "signin-requests.jsonl"), "--stdin-lifeline"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=self._log)

        self.port = wait_until(lambda: read_port_file(port_file), 30, "the sign-in fixture server")
        self._tls = ssl.create_default_context(cafile=TLS_CERT)
        server = self.session.server
        for path in ENDPOINTS:
            server.add_handler("POST", path, self._forward)
        server.add_handler("GET", "/api/sso/session", self._session_page)
        server.add_handler("GET", "/__gate", self._gate)
        return self

    def __exit__(self, *exc):
        for event in self._gates.values():
            event.set()
        if self._proc is not None:
            self._proc.stdin.close()
            try:
                self._proc.wait(5)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait(5)
        self._log.close()
        return False

    def set_routes(self, routes):
        """Replaces the scripted replies (see signin_server.py); written whole, then renamed over."""
        tmp = self._routes_path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(routes, f)
        os.replace(tmp, self._routes_path)

    def requests(self, path=None):
        """What the program sent to the sign-in endpoints, in order: signin_server.py's records."""
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self._tls, timeout=10)
        try:
            conn.request("GET", "/__fixture/requests")
            recorded = json.loads(conn.getresponse().read())
        finally:
            conn.close()
        return [r for r in recorded if path is None or r["path"] == path]

    def open_gate(self, name):
        self._event(name).set()

    def _event(self, name):
        with self._lock:
            return self._gates.setdefault(name, threading.Event())

    def _forward(self, handler):
        length = int(handler.headers.get("Content-Length") or 0)
        body = handler.rfile.read(length) if length else b""
        headers = {k: v for k, v in handler.headers.items() if k.lower() not in _HOP_HEADERS}
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self._tls, timeout=120)
        try:
            conn.request(handler.command, handler.path, body=body, headers=headers)
            answer = conn.getresponse()
            data = answer.read()
            reply_headers = {}
            if answer.getheader("Content-Type"):
                reply_headers["Content-Type"] = answer.getheader("Content-Type")
            return answer.status, reply_headers, data
        finally:
            conn.close()

    def _session_page(self, handler):
        with self._lock:
            self.session_targets.append(handler.path)
        return 200, {"Content-Type": "text/html; charset=utf-8",
                     "Set-Cookie": "vx_session=1; Path=/; Secure; SameSite=Lax; Max-Age=3600"}, _SESSION_PAGE.encode()

    def _gate(self, handler):
        name = urllib.parse.parse_qs(urllib.parse.urlsplit(handler.path).query).get("name", [""])[0]
        # A long poll: the page asks again when this one ends unanswered. A gate lets one page
        # load through per opening, so a page that is loaded again waits again.
        event = self._event(name)
        if event.wait(10):
            event.clear()
            return 200, {"Content-Type": "text/plain"}, b"go"
        return 204, {}, b""


def record_json(user_id, refresh_token, updated_at=1):
    return json.dumps({"v": 1, "user_id": user_id, "refresh_token": refresh_token, "updated_at": updated_at},
                      separators=(",", ":"))


def store_secret(session, text):
    done = subprocess.run(["secret-tool", "store", "--label=vexlo shared sign-in", "service", CREDENTIAL_SERVICE,
                           "username", "shared", "target", "default"],
                          input=text.encode(), env=session.desktop_env, capture_output=True, timeout=30)
    if done.returncode != 0:
        raise AssertionError(f"secret-tool store failed: {done.stderr.decode(errors='replace')}")


def store_record(session, user_id, refresh_token):
    store_secret(session, record_json(user_id, refresh_token))


def lookup_secret(session):
    """The entry's secret text, or None when there is no entry."""
    done = subprocess.run(["secret-tool", "lookup", "service", CREDENTIAL_SERVICE, "username", "shared",
                           "target", "default"],
                          stdin=subprocess.DEVNULL, env=session.desktop_env, capture_output=True, timeout=30)
    if done.returncode != 0:
        return None
    return done.stdout.decode()


def lookup_record(session):
    text = lookup_secret(session)
    return None if text is None else json.loads(text)


def signin_dir(session):
    """runtime dir + "vexlo-signin-" + the 32-bit hash of HOME that every program of the maker uses."""
    h = 0x84222325
    for b in session.env["HOME"].encode():
        h = ((h ^ b) * 0x1B3) & 0xFFFFFFFF
    return os.path.join(session.env["XDG_RUNTIME_DIR"], f"vexlo-signin-{h:08x}")


def lock_path(session):
    return os.path.join(signin_dir(session), "device.lock")


def stamp_path(session):
    return os.path.join(signin_dir(session), "signed-out-at")


def read_stamp(session):
    try:
        with open(stamp_path(session), encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def write_stamp(session, text):
    os.makedirs(signin_dir(session), mode=0o700, exist_ok=True)
    tmp = stamp_path(session) + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, stamp_path(session))


def hold_lock(session):
    """A live device.lock of another program: the file exists and is fresh."""
    os.makedirs(signin_dir(session), mode=0o700, exist_ok=True)
    with open(lock_path(session), "x", encoding="ascii") as f:
        f.write(f"{os.getpid()}\n")


def log_lines(session):
    return [line[len(LOG_PREFIX):] for line in session.stderr_text().splitlines() if line.startswith(LOG_PREFIX)]


def wait_log(session, text, timeout=60, count=1):
    """Waits until `text` is among the sign-in log lines `count` times; answers the lines."""
    def seen():
        session._alive_check()
        lines = log_lines(session)
        return lines if lines.count(text) >= count else None

    return wait_until(seen, timeout, f"the log line {text!r} (x{count})")


def wait_reports(session, name, count, timeout=90):
    """The first `count` reports of that name."""
    def enough():
        session._alive_check()
        found = session.reports(name)
        return found[:count] if len(found) >= count else None

    return wait_until(enough, timeout, f"{count} reports {name!r}")


def wait_tagged(session, name, tag, count=1, timeout=90):
    """The `count`-th report of that name whose tag is `tag` (None for a page loaded without one)."""
    def found():
        session._alive_check()
        matching = [r for r in session.reports(name) if r.get("tag") == tag]
        return matching[count - 1] if len(matching) >= count else None

    return wait_until(found, timeout, f"report {name!r} with tag {tag!r} (#{count})")


def page_url(host="panel.vexlo.test", **query):
    """The sign-in panel fixture on `host` with these query keys (see signin_pages)."""
    return f"https://{host}/app/dravik-lab?" + urllib.parse.urlencode(query)


def run_mode(session, args, env=None, timeout=60, program=None):
    """The program in a command-line mode, with the session's environment (bus, proxy, HOME).
    `program` replaces the program itself as argv[0:] (a wrapper that starts it)."""
    environment = dict(session.env)
    for k, v in (env or {}).items():
        if v is None:
            environment.pop(k, None)
        else:
            environment[k] = v
    return subprocess.run([*(program or [session.binary]), *args], env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=timeout)


def start_mode(session, args, env=None):
    environment = dict(session.env)
    environment.update(env or {})
    return subprocess.Popen([session.binary, *args], env=environment, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def now_ms():
    return int(time.time() * 1000)
