"""End-to-end harness: the real program in a real X or Wayland session, against loopback HTTPS
fixtures.

The package in parts: `paths` (folders, fixture files, the panel host), `waiting` (deadlines,
port files, start-up lines, the process table), `fixture_server` (the HTTPS pages server),
`x11` (window queries and window-manager requests) and `session` (the private desktop and the
program in it). Tests import what they need from the package itself.

Every Session starts its own X server (Xvfb -displayfd, so parallel tests never share a display)
with a real window manager (openbox: maximize, focus and close behave as on a desktop), or with
desktop="wayland" its own weston compositor on the headless backend (tests/support/weston.sh,
GDK_BACKEND=wayland, its socket in the session's runtime folder), a private D-Bus session bus,
an HTTPS fixture server for the panel pages, and the CONNECT proxy of
tests/fixtures/connect_proxy.py, named in https_proxy, that routes every *.test host to the
fixture server. HOME and the XDG folders live in a temporary folder. Nothing leaves loopback.

Environment read by the harness (CTest sets them, see CMakeLists.txt):
  VEXLO_BINARY          the program under test (default for Session(binary=None))
  VEXLO_E2E_X11_CTL     the small Xlib helper that sends window-manager requests
  VEXLO_E2E_ARTIFACTS   folder for screenshots (default: the session's temporary folder)

API
---
Session(binary=None, *, args=(), env=None, pages_dir=None, lang="C.UTF-8", screen=(1920, 1080),
        shared_signin=False, keyring=False, proxy_map=None, openbox_config=None, desktop="x11",
        start=True)
    Context manager. `env` overrides the program's environment (a value of None unsets the
    variable); `lang` is LANG (LANGUAGE, LC_ALL and LC_MESSAGES start unset). VEXLO_SHARED_SIGNIN
    is "0" unless shared_signin=True or env names it. `pages_dir` is the folder the fixture server
    serves (default: tests/e2e/pages). `keyring=True` also starts gnome-keyring-daemon (Secret
    Service, unlocked with the password "test") on the private bus. `proxy_map` maps host names to
    other loopback ports (another fixture, e.g. signin_server.py) instead of the pages server.
    `openbox_config` is an rc.xml for the window manager instead of its built-in defaults.
    `desktop` is "x11" or "wayland"; under Wayland the X tools below cannot see the program's
    windows (tests read them through the shell's own getters).
    With start=False the program is started later by session.start(). In a sanitizer build the
    program reads lsan.supp (system libraries' memory held until exit) unless LSAN_OPTIONS names
    suppressions of its own.

  Attributes: tmp (temporary folder, also holding each helper's log), home, display (":N", or the
    Wayland socket name), env (the program's environment), desktop_env (the helpers' environment:
    DISPLAY or WAYLAND_DISPLAY, the bus...),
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
  session.child_pid(name) -> int          pid of a desktop process the session started ("openbox",
      "compositor" for weston...)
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

from .fixture_server import FixtureServer
from .paths import BUILTIN_PANEL_ADDRESS, FIXTURES, PANEL_HOST, TESTS, TLS_CERT, TLS_KEY
from .session import Session
from .waiting import proc_table, read_port_file, wait_until

__all__ = [
    "BUILTIN_PANEL_ADDRESS", "FIXTURES", "FixtureServer", "PANEL_HOST", "Session", "TESTS", "TLS_CERT", "TLS_KEY",
    "proc_table", "read_port_file", "wait_until",
]
