"""One run of the program in a private desktop: X server and window manager, or a Wayland
compositor; bus, fixtures."""

import contextlib
import os
import signal
import subprocess
import sys
import tempfile
import time

from .fixture_server import FixtureServer
from .paths import CONNECT_PROXY, DEFAULT_PAGES, LSAN_SUPPRESSIONS, PANEL_HOST, WESTON
from .waiting import die_with_parent, proc_table, read_line_from_fd, read_port_file, wait_until
from .x11 import WindowQueries


# Variables of the caller's environment that would change what the program does or where it
# reaches; the session sets its own.
_SCRUBBED_PREFIXES = ("LC_", "XDG_", "VEXLO_", "WEBKIT_", "DBUS_", "GNOME_KEYRING", "GIO_")
_SCRUBBED = {
    "LANG", "LANGUAGE", "HOME", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
    "http_proxy", "https_proxy", "all_proxy", "no_proxy", "ftp_proxy",
    "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "FTP_PROXY",
    "GDK_BACKEND", "GDK_SCALE", "GDK_DPI_SCALE", "GTK_THEME", "SSH_AUTH_SOCK",
}


class Session(WindowQueries):
    """One program run in a private desktop; see the package documentation."""

    def __init__(self, binary=None, *, args=(), env=None, pages_dir=None, lang="C.UTF-8", screen=(1920, 1080),
                 shared_signin=False, keyring=False, proxy_map=None, openbox_config=None, desktop="x11",
                 start=True):
        if desktop not in ("x11", "wayland"):
            raise ValueError(f"no such desktop: {desktop!r}")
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
        self.desktop = desktop
        self.autostart = start
        self.x11_ctl = os.environ.get("VEXLO_E2E_X11_CTL")
        self.proc = None
        self._children = []  # (name, Popen), stopped in reverse order
        self._stack = contextlib.ExitStack()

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
            "GDK_BACKEND": self.desktop,
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
            "PYTHONDONTWRITEBYTECODE": "1",
            # For the helper tools: xprop prints UTF-8 titles only under a UTF-8 locale.
            "LANG": "C.UTF-8",
        })
        self.desktop_env = base

        if self.desktop == "wayland":
            self._start_weston(runtime)
            self._start_dbus()
        else:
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
            kw["preexec_fn"] = die_with_parent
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
            return read_line_from_fd(r, 30)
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

    def _start_weston(self, runtime):
        socket = "wayland-e2e"
        w_, h_ = self.screen
        weston = self._spawn("compositor", [WESTON, self.tmp, socket, str(w_), str(h_)], die_with_harness=True)
        path = os.path.join(runtime, socket)

        def listening():
            if weston.poll() is not None:
                raise AssertionError(f"weston ended with status {weston.returncode}")
            # A client that connects before weston's loop runs waits in the backlog.
            return os.path.exists(path)

        wait_until(listening, 30, "the weston compositor")
        self.display = socket
        self.desktop_env["WAYLAND_DISPLAY"] = socket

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
            # Only once this daemon owns the name: a call to the name before that would make the
            # bus start a second daemon of its own, one without the password and the login
            # collection, and every later call would reach that one.
            owner = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                              "string:org.freedesktop.secrets"], check=False)
            if "boolean true" not in owner:
                return False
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

    def run(self, argv, check=True, timeout=30):
        done = subprocess.run(argv, env=self.desktop_env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)
        if check and done.returncode != 0:
            raise AssertionError(f"{argv[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return done.stdout.decode("utf-8", errors="replace")

    def url(self, path="/", host=PANEL_HOST):
        return f"https://{host}{path}"

    def wait_until(self, fn, timeout, what):
        return wait_until(fn, timeout, what)

    def _alive_check(self):
        if self.proc is not None and self.proc.poll() is not None:
            raise AssertionError(f"the program ended with status {self.proc.returncode}:\n{self.stderr_text()}")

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
        """The pid of a desktop process the session started ("openbox", "compositor" for weston...)."""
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
