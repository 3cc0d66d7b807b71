"""End-to-end harness: the real program in a real X session, against loopback HTTPS fixtures.

Every Session starts its own X server (Xvfb -displayfd, so parallel tests never share a display),
a real window manager (openbox: maximize, focus and close behave as on a desktop), a private
D-Bus session bus, an HTTPS fixture server for the panel pages, and the CONNECT proxy of
tests/fixtures/connect_proxy.py, named in https_proxy, that routes every *.test host to the
fixture server. HOME and the XDG folders live in a temporary folder. Nothing leaves loopback.

Environment read by the harness (CTest sets them, see CMakeLists.txt):
  VEXLO_BINARY          the program under test (default for Session(binary=None))
  VEXLO_E2E_X11_CTL     the small Xlib helper that sends window-manager requests
  VEXLO_E2E_ARTIFACTS   folder for screenshots (default: the session's temporary folder)

API
---
Session(binary=None, *, args=(), env=None, pages_dir=None, lang="C.UTF-8", screen=(1920, 1080),
        shared_signin=False, keyring=False, proxy_map=None, openbox_config=None, start=True)
    Context manager. `env` overrides the program's environment (a value of None unsets the
    variable); `lang` is LANG (LANGUAGE, LC_ALL and LC_MESSAGES start unset). VEXLO_SHARED_SIGNIN
    is "0" unless shared_signin=True or env names it. `pages_dir` is the folder the fixture server
    serves (default: tests/e2e/pages). `keyring=True` also starts gnome-keyring-daemon (Secret
    Service, unlocked with the password "test") on the private bus. `proxy_map` maps host names to
    other loopback ports (another fixture, e.g. signin_server.py) instead of the pages server.
    `openbox_config` is an rc.xml for the window manager instead of its built-in defaults.
    With start=False the program is started later by session.start(). In a sanitizer build the
    program reads lsan.supp (system libraries' memory held until exit) unless LSAN_OPTIONS names
    suppressions of its own.

  Attributes: tmp (temporary folder, also holding each helper's log), home, display (":N"),
    env (the program's environment), desktop_env (the helpers' environment: DISPLAY, the bus...),
    server (FixtureServer), proxy_port, proc (subprocess.Popen of the program, or None).

  session.start(args=None, env=None)      start the program (once per session)
  session.url(path="/", host=PANEL_HOST)  "https://host" + path
  session.wait_window(title=None, classname=None, timeout=30) -> window id (int); by exact
      _NET_WM_NAME when `title` is given, else the first visible window of `classname` (or of the
      program's pid)
  session.windows(title=None) -> list     visible windows (ids), of that exact _NET_WM_NAME if given
  session.window_name(wid) -> str         _NET_WM_NAME (UTF-8)
  session.window_state(wid) -> set        _NET_WM_STATE atoms, e.g. {"_NET_WM_STATE_MAXIMIZED_VERT"}
  session.geometry(wid) -> (x, y, w, h)   of the client window (its inner size), from xwininfo
  session.size_hints(wid) -> dict         WM_NORMAL_HINTS: {"min": (w, h), "max": ...} as present
  session.set_wm_state(wid, action, *atoms)   _NET_WM_STATE client message, action add/remove/toggle
  session.maximize(wid) / session.unmaximize(wid)
  session.resize(wid, width, height)      asks for a new size (the window manager may refuse)
  session.activate(wid)                   _NET_ACTIVE_WINDOW
  session.close_window(wid)               _NET_CLOSE_WINDOW (what the close button does)
  session.key(wid, keys)                  xdotool key --window wid keys
  session.screenshot(name, wid=None) -> path   PNG in VEXLO_E2E_ARTIFACTS (whole screen or window)
  session.wait_until(fn, timeout, what)   fn() until truthy; raises AssertionError at the deadline
  session.run(argv, check=True) -> str    a tool on the session's display and bus; its stdout
  session.wait_exit(timeout=30) -> int    the program's exit status
  session.stderr_text() / stdout_text()   what the program wrote so far
  session.process_environ(pid=None) -> dict   /proc/<pid>/environ (default: the program). Only the
      environment a process started with: what the program later sets with setenv() shows in
      the processes it starts, see descendants()
  session.descendants() -> list of (pid, name)   processes started by the program (web processes...)
  session.child_pid(name) -> int          pid of a desktop process the session started ("openbox"...)
  session.wait_report(name, timeout=30) -> dict   first JSON report the pages POSTed with that name
  session.reports(name=None) -> list      every report so far (of that name)

FixtureServer (session.server): HTTPS on 127.0.0.1 with tests/fixtures/tls/server.pem, any Host.
  GET  /path        the file pages_dir/<host>/path, else pages_dir/path; a path without an
                    extension also tries path + ".html"; "/" and ".../" try index.html.
  POST /report      a JSON object with a "name" key (or a text body of JSON, e.g. sendBeacon);
                    recorded with the host it was sent to under "_host". Answers 204.
  server.add_handler(method, path, fn): fn(handler) -> (status, headers dict, body bytes) or
                    None to fall through; `path` matches the request path without its query.
  server.requests: list of (method, host, path) seen, in order.

Fixture pages (tests/e2e/pages) report as NAME@HOST, so that the same page on two hosts is told
apart: app/dravik-lab.html stands in for the panel (globals, permissions, a link to follow) and
commands.html calls page commands; the comment at the top of each lists its query keys.
"""

import contextlib
import http.server
import json
import os
import signal
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
FIXTURES = os.path.join(TESTS, "fixtures")
TLS_CERT = os.path.join(FIXTURES, "tls", "server.pem")
TLS_KEY = os.path.join(FIXTURES, "tls", "server.key")
CONNECT_PROXY = os.path.join(FIXTURES, "connect_proxy.py")
DEFAULT_PAGES = os.path.join(HERE, "pages")
LSAN_SUPPRESSIONS = os.path.join(HERE, "..", "support", "lsan.supp")

PANEL_HOST = "panel.vexlo.test"
BUILTIN_PANEL_ADDRESS = f"https://{PANEL_HOST}/app/dravik-lab?standalone=1&sv=1.0.0.2"

# Variables of the caller's environment that would change what the program does or where it
# reaches; the session sets its own.
_SCRUBBED_PREFIXES = ("LC_", "XDG_", "VEXLO_", "WEBKIT_", "DBUS_", "GNOME_KEYRING", "GIO_")
_SCRUBBED = {
    "LANG", "LANGUAGE", "HOME", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
    "http_proxy", "https_proxy", "all_proxy", "no_proxy", "ftp_proxy",
    "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "FTP_PROXY",
    "GDK_BACKEND", "GDK_SCALE", "GDK_DPI_SCALE", "GTK_THEME", "SSH_AUTH_SOCK",
}


def proc_table():
    """pid -> (ppid, session id, state, name) of every process on the machine."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode(errors="replace")
        except OSError:
            continue
        # pid (name) state ppid pgrp session ...: the name may hold spaces and parentheses
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(entry)] = (int(fields[1]), int(fields[3]), fields[0], name)
    return table


def read_port_file(path):
    """The port a fixture wrote into `path` (--port-file), or 0 while there is none yet."""
    try:
        with open(path, encoding="ascii") as f:
            return int(f.read().strip() or 0)
    except (OSError, ValueError):
        return 0


def wait_until(fn, timeout, what):
    """Calls fn() until it answers something truthy, and answers that; fails at the deadline."""
    deadline = time.monotonic() + timeout
    delay = 0.02
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(delay)
        delay = min(delay * 2, 0.25)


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
    """The HTTPS server for the panel pages; see the module documentation."""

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


def _die_with_parent():
    """In a child before exec: ends it when the harness dies without tearing down (a killed test)."""
    import ctypes

    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def _read_line_from_fd(fd, timeout):
    """One line from a pipe, within the deadline (used for -displayfd and --print-address)."""
    import select

    deadline = time.monotonic() + timeout
    data = b""
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("timed out reading a start-up line")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 256)
            if not chunk:
                break
            data += chunk
    return data.decode().strip()


class Session:
    """One program run in a private desktop; see the module documentation."""

    def __init__(self, binary=None, *, args=(), env=None, pages_dir=None, lang="C.UTF-8", screen=(1920, 1080),
                 shared_signin=False, keyring=False, proxy_map=None, openbox_config=None, start=True):
        self.binary = binary or os.environ.get("VEXLO_BINARY")
        if not self.binary:
            raise RuntimeError("no program to test: set VEXLO_BINARY")
        self.args = list(args)
        self.env_overrides = dict(env or {})
        self.pages_dir = pages_dir or DEFAULT_PAGES
        self.lang = lang
        self.screen = screen
        self.shared_signin = shared_signin
        self.keyring = keyring
        self.proxy_map = dict(proxy_map or {})
        self.openbox_config = openbox_config
        self.autostart = start
        self.x11_ctl = os.environ.get("VEXLO_E2E_X11_CTL")
        self.proc = None
        self._children = []  # (name, Popen), stopped in reverse order
        self._stack = contextlib.ExitStack()

    # -- set-up and tear-down ---------------------------------------------------------------

    def __enter__(self):
        try:
            self._setup()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, *exc):
        if self.proc is not None:
            self._stop_group(self.proc)
        for name, child in reversed(self._children):
            self._stop(child)
        self._children.clear()
        self._stack.close()
        return False

    def _setup(self):
        self.tmp = self._stack.enter_context(tempfile.TemporaryDirectory(prefix="vexlo-e2e-"))
        self.home = os.path.join(self.tmp, "home")
        runtime = os.path.join(self.tmp, "runtime")
        for d in (self.home, runtime):
            os.makedirs(d, mode=0o700)
        self.artifacts = os.environ.get("VEXLO_E2E_ARTIFACTS") or self.tmp
        os.makedirs(self.artifacts, exist_ok=True)

        base = {k: v for k, v in os.environ.items()
                if k not in _SCRUBBED and not k.startswith(_SCRUBBED_PREFIXES)}
        base.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_RUNTIME_DIR": runtime,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
            "PYTHONDONTWRITEBYTECODE": "1",
            # For the helper tools: xprop prints UTF-8 titles only under a UTF-8 locale.
            "LANG": "C.UTF-8",
        })
        self.desktop_env = base

        self._start_xvfb()
        self._start_dbus()
        self._start_openbox()
        if self.keyring:
            self._start_keyring()
        self.server = FixtureServer(self.pages_dir)
        self._stack.callback(self.server.close)
        self._start_proxy()

        env = dict(self.desktop_env)
        env.update({
            "LANG": self.lang,
            "https_proxy": f"http://127.0.0.1:{self.proxy_port}",
            "HTTPS_PROXY": f"http://127.0.0.1:{self.proxy_port}",
            "no_proxy": "",
            "NO_PROXY": "",
            "VEXLO_SHARED_SIGNIN": "1" if self.shared_signin else "0",
        })
        # In a sanitizer build, what system libraries hold until exit is not the program's leak.
        lsan = [o for o in env.get("LSAN_OPTIONS", "").split(":") if o]
        if not any(o.startswith("suppressions=") for o in lsan):
            env["LSAN_OPTIONS"] = ":".join(lsan + [f"suppressions={LSAN_SUPPRESSIONS}"])
        self.env = self._apply(env, self.env_overrides)
        if self.autostart:
            self.start()

    @staticmethod
    def _apply(env, overrides):
        env = dict(env)
        for k, v in overrides.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        return env

    def _spawn(self, name, argv, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        if kw.pop("die_with_harness", False):
            kw["preexec_fn"] = _die_with_parent
        kw.setdefault("stdout", subprocess.DEVNULL)
        if "stderr" not in kw:
            kw["stderr"] = self._stack.enter_context(open(os.path.join(self.tmp, f"{name}.log"), "wb"))
        kw.setdefault("env", self.desktop_env)
        child = subprocess.Popen(argv, **kw)
        self._children.append((name, child))
        return child

    def _spawn_reporting(self, name, argv_for):
        """Starts a daemon that writes one line (its display, its bus address) to the descriptor it
        is given, `argv_for(fd)`, and returns that line."""
        r, w = os.pipe()
        try:
            self._spawn(name, argv_for(w), pass_fds=(w,), die_with_harness=True)
            os.close(w)
            w = None
            return _read_line_from_fd(r, 30)
        finally:
            if w is not None:
                os.close(w)
            os.close(r)

    def _start_xvfb(self):
        w_, h_ = self.screen
        number = self._spawn_reporting("xvfb", lambda fd: ["Xvfb", "-displayfd", str(fd), "-screen", "0",
                                                           f"{w_}x{h_}x24", "-nolisten", "tcp", "-noreset"])
        self.display = f":{number}"
        self.desktop_env["DISPLAY"] = self.display

    def _start_dbus(self):
        address = self._spawn_reporting("dbus", lambda fd: ["dbus-daemon", "--session", "--nofork",
                                                            f"--print-address={fd}"])
        self.desktop_env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_openbox(self):
        argv = ["openbox", "--sm-disable"]
        if self.openbox_config:
            argv += ["--config-file", self.openbox_config]
        self._spawn("openbox", argv, die_with_harness=True)

        def wm_ready():
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
            return "window id" in out

        wait_until(wm_ready, 30, "the window manager")

    def _start_keyring(self):
        keyring = self._spawn("keyring", ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                              stdin=subprocess.PIPE, die_with_harness=True)
        keyring.stdin.write(b"test")
        keyring.stdin.close()

        def default_collection():
            # Until the unlocked login collection exists, a client that stores a secret would be
            # asked (by a prompt nobody answers) to create one.
            out = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                             "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias",
                             "string:default"], check=False)
            return "/org/freedesktop/secrets/collection/" in out

        wait_until(default_collection, 30, "the Secret Service with an unlocked default collection")

    def _start_proxy(self):
        port_file = os.path.join(self.tmp, "proxy.port")
        argv = [sys.executable, CONNECT_PROXY, "--port-file", port_file, "--target-port", str(self.server.port),
                "--log", os.path.join(self.tmp, "proxy-tunnels.log"), "--stdin-lifeline"]
        for host, port in self.proxy_map.items():
            argv += ["--map", f"{host}={port}"]
        self._proxy = self._spawn("proxy", argv, stdin=subprocess.PIPE, env=dict(os.environ))

        self.proxy_port = wait_until(lambda: read_port_file(port_file), 30, "the CONNECT proxy")

    def start(self, args=None, env=None):
        if self.proc is not None:
            raise RuntimeError("the program was already started in this session")
        if env:
            self.env = self._apply(self.env, env)
        argv = [self.binary] + (self.args if args is None else list(args))
        self._stdout_path = os.path.join(self.tmp, "program.stdout")
        self._stderr_path = os.path.join(self.tmp, "program.stderr")
        # Its own process group, so that tear-down also ends what it started (web processes,
        # instances of itself) and nothing else.
        with open(self._stdout_path, "wb") as out, open(self._stderr_path, "wb") as err:
            self.proc = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                         start_new_session=True)
        return self.proc

    @staticmethod
    def _stop(child):
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait(5)
        for stream in (child.stdin, child.stdout, child.stderr):
            if stream:
                with contextlib.suppress(OSError):
                    stream.close()

    @staticmethod
    def _stop_group(child):
        """Ends the program and whatever is left of its process group (web processes, further
        instances of itself), also when the program itself has already ended."""
        def group_alive():
            try:
                os.killpg(child.pid, 0)
                return True
            except (ProcessLookupError, PermissionError):
                return False

        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(child.pid, signal.SIGTERM)
        with contextlib.suppress(subprocess.TimeoutExpired):
            child.wait(5)
        deadline = time.monotonic() + 5
        while group_alive() and time.monotonic() < deadline:
            time.sleep(0.05)
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(child.pid, signal.SIGKILL)
        with contextlib.suppress(subprocess.TimeoutExpired):
            child.wait(5)

    # -- helpers ----------------------------------------------------------------------------

    def run(self, argv, check=True, timeout=30):
        done = subprocess.run(argv, env=self.desktop_env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)
        if check and done.returncode != 0:
            raise AssertionError(f"{argv[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return done.stdout.decode("utf-8", errors="replace")

    def _ctl(self, *argv):
        if not self.x11_ctl:
            raise RuntimeError("no X11 helper: set VEXLO_E2E_X11_CTL")
        return self.run([self.x11_ctl, *map(str, argv)])

    def url(self, path="/", host=PANEL_HOST):
        return f"https://{host}{path}"

    def wait_until(self, fn, timeout, what):
        return wait_until(fn, timeout, what)

    def _alive_check(self):
        if self.proc is not None and self.proc.poll() is not None:
            raise AssertionError(f"the program ended with status {self.proc.returncode}:\n{self.stderr_text()}")

    def wait_window(self, title=None, classname=None, timeout=30):
        def find():
            self._alive_check()
            if title is not None:
                found = self.windows(title)
                return found[0] if found else None
            if classname is not None:
                argv = ["xdotool", "search", "--onlyvisible", "--class", classname]
            else:
                argv = ["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)]
            out = self.run(argv, check=False).split()
            return int(out[0]) if out else None

        return wait_until(find, timeout, f"a window (title={title!r}, class={classname!r})")

    def windows(self, title=None):
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", "^.*$"], check=False)
        found = [int(w) for w in out.split()]
        return found if title is None else [w for w in found if self.window_name(w) == title]

    def window_name(self, wid):
        out = self.run(["xprop", "-id", str(wid), "-notype", "_NET_WM_NAME"], check=False)
        # _NET_WM_NAME = "text"  (xprop escapes quotes and backslashes)
        _, sep, value = out.partition(" = ")
        if not sep:
            return None
        value = value.strip()
        if value.startswith('"') and value.endswith('"'):
            value = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        return value

    def window_state(self, wid):
        out = self.run(["xprop", "-id", str(wid), "-notype", "_NET_WM_STATE"], check=False)
        _, sep, value = out.partition(" = ")
        return {a.strip() for a in value.split(",") if a.strip()} if sep else set()

    def geometry(self, wid):
        out = self.run(["xwininfo", "-id", str(wid)])
        fields = {}
        for line in out.splitlines():
            key, sep, value = line.strip().partition(":")
            if sep:
                fields[key.strip()] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def size_hints(self, wid):
        out = self.run(["xprop", "-id", str(wid), "WM_NORMAL_HINTS"], check=False)
        hints = {}
        for line in out.splitlines():
            line = line.strip()
            for key, label in (("min", "program specified minimum size:"), ("max", "program specified maximum size:")):
                if line.startswith(label):
                    w, _, h = line[len(label):].strip().partition(" by ")
                    hints[key] = (int(w), int(h))
        return hints

    def set_wm_state(self, wid, action, *atoms):
        self._ctl("wmstate", wid, action, *atoms)

    def maximize(self, wid):
        self.set_wm_state(wid, "add", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")

    def unmaximize(self, wid):
        self.set_wm_state(wid, "remove", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")

    def resize(self, wid, width, height):
        self.run(["xdotool", "windowsize", str(wid), str(width), str(height)])

    def activate(self, wid):
        self._ctl("activate", wid)

    def close_window(self, wid):
        self._ctl("close", wid)

    def key(self, wid, keys):
        self.run(["xdotool", "key", "--window", str(wid), keys])

    def screenshot(self, name, wid=None):
        path = os.path.join(self.artifacts, name if name.endswith(".png") else name + ".png")
        target = "root" if wid is None else str(wid)
        self.run(["import", "-window", target, path], timeout=60)
        return path

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout}s") from None

    def _read(self, path):
        with open(path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def stderr_text(self):
        return self._read(self._stderr_path)

    def stdout_text(self):
        return self._read(self._stdout_path)

    def descendants(self):
        children = {}
        for pid, (ppid, _, _, name) in proc_table().items():
            children.setdefault(ppid, []).append((pid, name))
        found, todo = [], [self.proc.pid]
        while todo:
            for pid, name in children.get(todo.pop(), []):
                found.append((pid, name))
                todo.append(pid)
        return found

    def child_pid(self, name):
        return next(child.pid for child_name, child in self._children if child_name == name)

    def process_environ(self, pid=None):
        with open(f"/proc/{pid or self.proc.pid}/environ", "rb") as f:
            raw = f.read()
        env = {}
        for item in raw.split(b"\0"):
            if item:
                k, _, v = item.partition(b"=")
                env[k.decode(errors="replace")] = v.decode(errors="replace")
        return env

    def wait_report(self, name, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            self._alive_check()
            try:
                return self.server.wait_report(name, min(1.0, max(0.0, deadline - time.monotonic())))
            except AssertionError:
                if time.monotonic() >= deadline:
                    raise

    def reports(self, name=None):
        return self.server.reports(name)

