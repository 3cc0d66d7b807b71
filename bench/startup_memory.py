#!/usr/bin/env python3
"""Start-up and memory of the program beside a bare web view and two browsers' app windows.

README
======

What it measures
----------------
Four candidates open the same fixture page (bench/pages/bench/startup.html) over HTTPS as
https://panel.vexlo.test/..., through the CONNECT proxy of the end-to-end harness, on one Xvfb
display (1920 × 1080) with openbox, which opens every candidate's window maximized as the
program's is (window buffers grow with the window's area), one private session bus with an
unlocked Secret Service, and one environment:

  program   vexlo-dravik-lab URL (shared sign-in at its default, on, with no shared record)
  floor     bench/bare_webview URL: one GTK window, one WebKitGTK 4.1 web view, nothing else
  epiphany  GNOME Web in application mode: `epiphany --application-mode --profile=DIR URL`,
            DIR being a web-app profile laid out as Epiphany makes one (a folder named
            org.gnome.Epiphany.WebApp_<id> holding the marker file .app)
  chromium  `chromium --app=URL --no-first-run --disable-background-networking
            --disable-component-update --disable-sync --user-data-dir=DIR` (+ --no-sandbox as
            root only), plus --proxy-server (the same proxy) and
            --ignore-certificate-errors-spki-list (the fixture certificate's key only)

Start-up: the candidates start in turn (program floor epiphany chromium, program floor ...),
each a fresh process, RUNS times each, after one discarded warm-up run of each (which makes the
profile folders). A run is timed from just before the process is started to the arrival, at the
loopback fixture server, of the beacon that the page sends after its first two animation frames.

Memory: Pss from /proc/PID/smaps_rollup, summed over the candidate's processes (its descendants
and every process of its session: web, network, GPU, zygote and renderer processes), once steady
after the beacon of every run (see --settle); private memory (USS: Private_Clean + Private_Dirty)
beside it, because Pss drops whenever another process of the machine maps the same libraries.
Then, per candidate, one instance left idle for IDLE_MINUTES and sampled every 30 s: Pss after
the idle time and the growth per minute from the steady sample to the last one, in Pss and in
private memory (the least-squares slopes are in the --json output). Processes that the session
bus starts on a candidate's behalf are not in its tree; they are listed in the notes.

The start decision: the program alone, against the sign-in fixture (tests/fixtures/signin_server.py
answering POST /api/auth/refresh and /api/sso/ticket at once, and serving the page as the session
address), in turn: switch off (VEXLO_SHARED_SIGNIN=0), on with no shared record, on with a shared
record in the private Secret Service. Each run's "[vexlo-signin] start: ..." line is checked.

Nothing here is a pass/fail test: it prints markdown tables with medians, interquartile ranges
and ratios to the references measured in the same run, and the goals with whether they were
met. Only loopback is reached (the proxy refuses every host outside .test).

How to run
----------
    bench/setup                      # GNOME Web, Chromium, Xvfb, openbox, keyring (Debian packages)
    cmake -S . -B build -G Ninja -DVEXLO_WEB_DOMAIN=vexlo.test -DVEXLO_PANEL_HOST=panel.vexlo.test \\
          -DVEXLO_SECOND_HOST=www.vexlo.test -DVEXLO_TEST_TRUST_CA=$PWD/tests/fixtures/tls/server.pem
    cmake --build build --target vexlo-dravik-lab bare_webview
    python3 bench/startup_memory.py --build build

The program must be a test build as above (it must accept panel.vexlo.test and trust the
fixture certificate). A full run takes about 45 minutes (20 minutes of them idle); options:

    --runs N             start-ups of each candidate (default 20)
    --idle-minutes M     idle time of the memory measurement (default 5; 0 skips it)
    --idle-parallel      idle the four candidates at the same time (saves time; Pss of the
                         shared libraries is then split between them, so only the growth and the
                         comparison with the same phase's own first sample are meaningful)
    --settle S           seconds after the beacon before the loaded memory sample, which is then
                         taken once three 1 s samples agree within 1 MiB of private memory (default 3)
    --only NAMES         comma-separated subset of program,floor,epiphany,chromium
    --skip-startup, --skip-signin
    --max-load L, --wait-load MIN   wait (polling once a minute, up to MIN minutes) for the
                         1-minute load average to fall below L before measuring (default: no wait)
    --out FILE           also write the tables to FILE; --json FILE writes every sample
    --report-from FILE   print the tables again from such a --json file
    --keep               keep the work folder (logs of every candidate)

Epiphany trusts only the system's certificate file, so it runs inside a private mount namespace
(`unshare --mount`, or `unshare --user --map-root-user --mount` when not root) in which a copy of
the system bundle with the fixture certificate added is bind-mounted over
/etc/ssl/certs/ca-certificates.crt; the wrapper's own start-up cost is measured and printed.
"""

import argparse
import contextlib
import datetime
import json
import os
import platform
import secrets
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
import harness  # noqa: E402  (the end-to-end harness: Xvfb, openbox, bus, fixtures, proxy)

PAGES = os.path.join(HERE, "pages")
PAGE_PATH = "/bench/startup.html"

# Every candidate's window opens maximized, as the program's does: a window's drawing buffers grow
# with its area (several MiB on this screen), and the browsers open smaller windows of their own.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application class="*" type="normal"><maximized>yes</maximized></application>
  </applications>
</openbox_config>
"""
BEACON_PATH = "/bench/beacon"
CERT = harness.TLS_CERT
SIGNIN_SERVER = os.path.join(ROOT, "tests", "fixtures", "signin_server.py")
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
EPIPHANY_APP_ID = "org.gnome.Epiphany.WebApp_vexlobench"
CREDENTIAL_SERVICE = "test.vexlo.desktop.signin"  # the reversed test domain + ".desktop.signin"
NAMES = ("program", "floor", "epiphany", "chromium")
LABELS = {
    "program": "vexlo-dravik-lab",
    "floor": "bare WebKitGTK window (floor)",
    "epiphany": "GNOME Web, application mode",
    "chromium": "Chromium --app",
}
MIB = 1024.0


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", file=sys.stderr, flush=True)


def process_tree(leader):
    """The leader, its descendants, and every process of its session (a helper that double-forks
    away from its parent stays in the session the candidate was started in)."""
    table = harness.proc_table()
    children = {}
    for pid, (ppid, _, _, _) in table.items():
        children.setdefault(ppid, []).append(pid)
    found = set()
    todo = [leader] if leader in table else []
    while todo:
        pid = todo.pop()
        if pid in found:
            continue
        found.add(pid)
        todo.extend(children.get(pid, []))
    for pid, (_, sid, _, _) in table.items():
        if sid == leader:
            found.add(pid)
    return {pid: table[pid][3] for pid in found if pid in table and table[pid][2] != "Z"}


def children_of(parent):
    return {pid: row[3] for pid, row in harness.proc_table().items() if row[0] == parent and row[2] != "Z"}


ROLLUP_EXTRAS = ("Pss_Anon", "Pss_File", "AnonHugePages", "LazyFree")


def rollup_kib(pid, extras=None):
    """(Pss, private) of one process in KiB; private is Private_Clean + Private_Dirty (its USS).
    Adds the ROLLUP_EXTRAS fields into `extras` when given."""
    pss = private = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup", encoding="ascii", errors="replace") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key == "Pss":
                    pss = int(rest.split()[0])
                elif key in ("Private_Clean", "Private_Dirty"):
                    private += int(rest.split()[0])
                elif extras is not None and key in ROLLUP_EXTRAS:
                    extras[key] = extras.get(key, 0) + int(rest.split()[0])
    except (OSError, ValueError, IndexError):
        pass
    return pss, private


def pss_kib(pid):
    return rollup_kib(pid)[0]


def tree_pss(leader, extras=None):
    """(total Pss in KiB, total private KiB, {name: count}) of the leader's tree."""
    tree = process_tree(leader)
    pss = private = 0
    for pid in tree:
        a, b = rollup_kib(pid, extras)
        pss += a
        private += b
    names = {}
    for name in tree.values():
        names[name] = names.get(name, 0) + 1
    return pss, private, names


def steady_sample(leader, settle, limit=20.0):
    """Waits `settle` seconds, then samples every second until three samples in a row agree within
    1 MiB of private memory (Pss alone swings whenever another process of the machine maps or
    unmaps the same libraries), for at most `limit` seconds more. Answers (pss, private, names,
    steady)."""
    time.sleep(settle)
    deadline = time.monotonic() + limit
    seen = []
    while True:
        pss, private, names = tree_pss(leader)
        seen.append(private)
        if len(seen) >= 3 and max(seen[-3:]) - min(seen[-3:]) <= 1024:
            return pss, private, names, True
        if time.monotonic() >= deadline:
            return pss, private, names, False
        time.sleep(1.0)


def foreign_webkit(tree):
    """WebKit web processes on the machine outside `tree` (other people's tests and programs):
    they share the library pages whose Pss is split."""
    return sum(1 for pid, row in harness.proc_table().items()
               if row[3] == "WebKitWebProces" and row[2] != "Z" and pid not in tree)


def stop_tree(proc, timeout=10.0):
    """Ends a candidate and everything of its tree, by pid, and waits until all of it is gone."""
    pids = set(process_tree(proc.pid)) | {proc.pid}
    for sig in (signal.SIGTERM, signal.SIGKILL):
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(proc.pid, sig)
        for pid in pids:
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.kill(pid, sig)
        deadline = time.monotonic() + (timeout if sig == signal.SIGTERM else 5.0)
        while time.monotonic() < deadline:
            with contextlib.suppress(subprocess.TimeoutExpired):
                proc.wait(0.05)
            table = harness.proc_table()
            pids = {p for p in pids if p in table and table[p][2] != "Z"} | set(process_tree(proc.pid))
            if proc.poll() is not None and not pids:
                return
    with contextlib.suppress(subprocess.TimeoutExpired):
        proc.wait(5)


def summary(values):
    values = sorted(values)
    if not values:
        return None
    if len(values) == 1:
        return {"n": 1, "median": values[0], "q1": values[0], "q3": values[0]}
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return {"n": len(values), "median": statistics.median(values), "q1": q1, "q3": q3}


def slope_per_minute(samples):
    """Least-squares slope of (seconds, KiB) samples, in KiB per minute."""
    if len(samples) < 2:
        return 0.0
    xs = [t / 60.0 for t, _ in samples]
    ys = [v for _, v in samples]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else 0.0


def memory_in_use():
    """The fraction of the machine's memory in use (1 - MemAvailable/MemTotal). WebKit and Chromium
    release caches when it is high, so the loaded Pss depends on what else the machine runs."""
    fields = {}
    with open("/proc/meminfo", encoding="ascii") as f:
        for line in f:
            key, _, rest = line.partition(":")
            fields[key] = int(rest.split()[0])
    return 1.0 - fields.get("MemAvailable", 0) / max(1, fields.get("MemTotal", 1))


def load_average():
    with open("/proc/loadavg", encoding="ascii") as f:
        return float(f.read().split()[0])


def wait_for_load(max_load, minutes):
    if max_load is None:
        return True
    deadline = time.monotonic() + minutes * 60
    while True:
        now = load_average()
        if now < max_load:
            log(f"load average {now:.2f} < {max_load}")
            return True
        if time.monotonic() >= deadline:
            log(f"load average still {now:.2f} after {minutes} min: measuring under load")
            return False
        log(f"load average {now:.2f} >= {max_load}; next look in a minute")
        time.sleep(60)


def machine():
    model = "unknown"
    with contextlib.suppress(OSError), open("/proc/cpuinfo", encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    mem_kib = 0
    with contextlib.suppress(OSError), open("/proc/meminfo", encoding="ascii") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                mem_kib = int(line.split()[1])

    def version(argv):
        with contextlib.suppress(OSError, subprocess.SubprocessError):
            out = subprocess.run(argv, capture_output=True, text=True, timeout=30).stdout
            return out.strip().splitlines()[-1] if out.strip() else "?"
        return "?"

    def package(name):
        return version(["dpkg-query", "-W", "-f=${Version}", name])

    return {
        "date": datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"),
        "nproc": os.cpu_count(),
        "memory_gib": round(mem_kib / 1024 / 1024, 1),
        "cpu": model,
        "kernel": platform.release(),
        "webkitgtk": package("libwebkit2gtk-4.1-0"),
        "epiphany": version(["epiphany", "--version"]),
        "chromium": version(["chromium", "--version"]),
    }


class Beacons:
    """Arrival times of the page's beacons, by run token."""

    def __init__(self):
        self._cond = threading.Condition()
        self._arrived = {}

    def handler(self, request):
        arrived = time.monotonic()
        length = int(request.headers.get("Content-Length") or 0)
        body = request.rfile.read(length) if length else b""
        try:
            run = json.loads(body.decode("utf-8")).get("run", "")
        except (ValueError, AttributeError, UnicodeDecodeError):
            run = ""
        with self._cond:
            self._arrived.setdefault(run, arrived)
            self._cond.notify_all()
        return 204, {"Access-Control-Allow-Origin": "*"}, b""

    def wait(self, tokens, timeout, alive):
        """{token: arrival} once every token arrived; raises at the deadline or when alive() is false."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                if all(t in self._arrived for t in tokens):
                    return {t: self._arrived[t] for t in tokens}
                if not alive():
                    raise RuntimeError("the candidate ended before its page's beacon")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError(f"no beacon within {timeout:.0f} s")
                self._cond.wait(min(left, 0.25))


def spki_pin(cert):
    """base64 SHA-256 of the certificate's public key, the form Chromium's pin list takes."""
    key = subprocess.run(["openssl", "x509", "-in", cert, "-pubkey", "-noout"], check=True, capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key, check=True,
                         capture_output=True).stdout
    import base64
    import hashlib
    return base64.b64encode(hashlib.sha256(der).digest()).decode("ascii")


def epiphany_wrapper(work):
    """argv prefix that runs a command with the fixture certificate in the system bundle."""
    bundle = os.path.join(work, "ca-bundle.crt")
    with open(bundle, "wb") as out:
        with contextlib.suppress(OSError), open(SYSTEM_BUNDLE, "rb") as f:
            out.write(f.read())
        with open(CERT, "rb") as f:
            out.write(b"\n" + f.read())
    script = 'mount --bind "$0" ' + SYSTEM_BUNDLE + ' && exec "$@"'
    ns = ["unshare", "--mount", "--propagation", "private"] if os.geteuid() == 0 else \
        ["unshare", "--user", "--map-root-user", "--mount", "--propagation", "private"]
    prefix = ns + ["sh", "-c", script, bundle]
    probe = subprocess.run(prefix + ["true"], capture_output=True, text=True)
    if probe.returncode != 0:
        return None, probe.stderr.strip()
    return prefix, ""


def make_epiphany_profile(root, url):
    profile = os.path.join(root, EPIPHANY_APP_ID)
    os.makedirs(profile, mode=0o700)
    open(os.path.join(profile, ".app"), "w").close()
    with open(os.path.join(profile, EPIPHANY_APP_ID + ".desktop"), "w", encoding="utf-8") as f:
        f.write("[Desktop Entry]\nName=Vexlo bench\nType=Application\nTerminal=false\n"
                f"Exec=epiphany --application-mode --profile={profile} {url}\n"
                f"StartupWMClass={EPIPHANY_APP_ID}\n")
    return profile


class Candidate:
    def __init__(self, name, argv_for, env, logs):
        self.name = name
        self.argv_for = argv_for  # url -> argv
        self.env = env
        self.logs = logs
        self.count = 0

    def start(self, url):
        self.count += 1
        stem = os.path.join(self.logs, f"{self.name}-{self.count:03d}")
        with open(stem + ".out", "wb") as out, open(stem + ".err", "wb") as err:
            started = time.monotonic()
            proc = subprocess.Popen(self.argv_for(url), env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=err, start_new_session=True)
        proc.stderr_path = stem + ".err"
        return proc, started


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="vexlo-bench-")
        self.logs = os.path.join(self.work, "logs")
        os.makedirs(self.logs)
        self.notes = []
        self.unsteady = {}
        self.results = {"startup": {}, "loaded": {}, "private": {}, "idle": {}, "signin": {}, "activated": {}}

    def token(self, name):
        return f"{name}-{secrets.token_hex(6)}"

    # One start: the beacon's delay (ms) and, when `settle` is not None, the tree's memory once
    # steady; always stopped after.
    def one_run(self, beacons, cand, url_for, dbus_pid, settle):
        token = self.token(cand.name)
        before = set(children_of(dbus_pid)) if dbus_pid else set()
        proc, started = cand.start(url_for(token))
        try:
            arrived = beacons.wait([token], self.args.timeout, lambda: proc.poll() is None)[token]
            if settle is None:
                return (arrived - started) * 1000.0, None, None, {}
            pss, private, names, steady = steady_sample(proc.pid, settle)
            if not steady:
                self.unsteady[cand.name] = self.unsteady.get(cand.name, 0) + 1
            extras = {}
            tree_pss(proc.pid, extras)
            self.results.setdefault("loaded_detail", {}).setdefault(cand.name, []).append(extras)
            self.results.setdefault("foreign_webkit", []).append(foreign_webkit(process_tree(proc.pid)))
            activated = {}
            if dbus_pid:
                activated = {name: pss_kib(pid) for pid, name in children_of(dbus_pid).items() if pid not in before}
            return (arrived - started) * 1000.0, (pss, private), names, activated
        finally:
            stop_tree(proc)
            if dbus_pid:
                # Services the bus started for this run go with it, so that the next candidate
                # starts them (or not) itself.
                for pid in set(children_of(dbus_pid)) - before:
                    with contextlib.suppress(ProcessLookupError):
                        os.kill(pid, signal.SIGTERM)

    def desktop(self, **kw):
        rc = os.path.join(self.work, "openbox-rc.xml")
        with open(rc, "w", encoding="utf-8") as f:
            f.write(OPENBOX_RC)
        session = harness.Session("/bin/true", start=False, pages_dir=PAGES, keyring=True, openbox_config=rc, **kw)
        session.__enter__()
        return session

    def candidates(self, session, names):
        env = dict(session.env)
        proxy = f"http://127.0.0.1:{session.proxy_port}"
        env.update({
            # What the program sets for itself when unset; set for all, so every WebKit
            # candidate runs its web process the same way.
            "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
            "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
            # Plain http too goes to the proxy, which refuses it: nothing leaves loopback.
            "http_proxy": proxy, "HTTP_PROXY": proxy, "all_proxy": proxy, "ALL_PROXY": proxy,
        })
        env.pop("VEXLO_SHARED_SIGNIN", None)  # the program as users run it: the switch at its default
        profiles = os.path.join(self.work, "profiles")
        os.makedirs(profiles, exist_ok=True)
        out = {}
        if "program" in names:
            out["program"] = Candidate("program", lambda url: [self.args.program, url], env, self.logs)
        if "floor" in names:
            out["floor"] = Candidate("floor", lambda url: [self.args.bare, url, CERT, harness.PANEL_HOST], env,
                                     self.logs)
        if "epiphany" in names:
            wrapper, why = epiphany_wrapper(self.work)
            if wrapper is None:
                self.notes.append(f"GNOME Web left out: no private mount namespace for its certificate ({why}).")
            else:
                profile = make_epiphany_profile(profiles, session.url(PAGE_PATH))
                out["epiphany"] = Candidate(
                    "epiphany", lambda url: wrapper + ["epiphany", "--application-mode", f"--profile={profile}", url],
                    env, self.logs)
                self.wrapper = wrapper
        if "chromium" in names:
            data = os.path.join(profiles, "chromium")
            os.makedirs(data)
            pin = spki_pin(CERT)
            flags = ["--no-first-run", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", f"--user-data-dir={data}", f"--proxy-server={proxy}",
                     f"--ignore-certificate-errors-spki-list={pin}"]
            if os.geteuid() == 0:
                flags.append("--no-sandbox")
            out["chromium"] = Candidate("chromium", lambda url: ["chromium", f"--app={url}"] + flags, env, self.logs)
        return out

    def wrapper_cost(self, env):
        if not getattr(self, "wrapper", None):
            return None
        times = []
        for _ in range(20):
            t = time.monotonic()
            subprocess.run(self.wrapper + ["true"], env=env, check=True, capture_output=True)
            times.append((time.monotonic() - t) * 1000.0)
        return statistics.median(times)

    def startup_phase(self, session, beacons, cands):
        dbus_pid = dict(session._children).get("dbus").pid if dict(session._children).get("dbus") else None

        def url_for(token):
            return session.url(f"{PAGE_PATH}?run={token}")

        order = [n for n in NAMES if n in cands]
        log("warm-up run of each candidate (not counted)")
        for name in order:
            try:
                self.one_run(beacons, cands[name], url_for, dbus_pid, 1.0)
            except RuntimeError as e:
                raise SystemExit(f"{name} did not load the page ({e}); logs in {self.logs}") from None
        for name in order:
            self.results["startup"][name] = []
            self.results["loaded"][name] = []
            self.results["private"][name] = []
            self.results.setdefault("rounds", {})[name] = []
            self.results["activated"][name] = {}
        self.results["load_before"] = load_average()
        for i in range(self.args.runs):
            for name in order:
                try:
                    ms, pss, names, act = self.one_run(beacons, cands[name], url_for, dbus_pid,
                                                       self.args.settle)
                except RuntimeError as e:
                    self.notes.append(f"{name}, run {i + 1}: {e}")
                    continue
                self.results["startup"][name].append(ms)
                self.results["loaded"][name].append(pss[0])
                self.results.setdefault("memory_in_use", []).append(memory_in_use())
                self.results["private"][name].append(pss[1])
                self.results["rounds"][name].append(i)
                for act_name, kib in act.items():
                    self.results["activated"][name].setdefault(act_name, []).append(kib)
                self.results.setdefault("processes", {})[name] = names
            log(f"round {i + 1}/{self.args.runs}: " + ", ".join(
                f"{n} {self.results['startup'][n][-1]:.0f} ms" for n in order if self.results["startup"][n]))
        self.results["load_after"] = load_average()
        cost = self.wrapper_cost(next(iter(cands.values())).env)
        if cost is not None:
            self.results["wrapper_ms"] = cost

    def idle_phase(self, session, beacons, cands):
        minutes = self.args.idle_minutes
        if minutes <= 0:
            return
        dbus_pid = None  # services stay for the idle time; they are listed by the start-up phase

        def url_for(token):
            return session.url(f"{PAGE_PATH}?run={token}")

        order = [n for n in NAMES if n in cands]
        groups = [order] if self.args.idle_parallel else [[n] for n in order]
        if self.args.idle_parallel:
            self.notes.append("The idle measurement ran the candidates at the same time (--idle-parallel): "
                              "shared libraries' Pss was split between them.")
        for group in groups:
            running = {}
            try:
                tokens = {}
                for name in group:
                    token = self.token(name)
                    proc, _ = cands[name].start(url_for(token))
                    running[name] = proc
                    tokens[name] = token
                beacons.wait(list(tokens.values()), self.args.timeout,
                             lambda: all(p.poll() is None for p in running.values()))
                for name, proc in running.items():
                    steady_sample(proc.pid, self.args.settle)
                samples = {name: [] for name in group}
                t0 = time.monotonic()
                log(f"idle {minutes} min: {', '.join(group)}")
                while True:
                    elapsed = time.monotonic() - t0
                    for name, proc in running.items():
                        extras = {}
                        pss, private, _ = tree_pss(proc.pid, extras)
                        samples[name].append((elapsed, pss, private, extras.get("Pss_Anon", 0)))
                    if elapsed >= minutes * 60:
                        break
                    time.sleep(min(30.0, max(0.0, minutes * 60 - elapsed)))
                for name in group:
                    s = samples[name]
                    minutes_run = max(s[-1][0] - s[0][0], 1.0) / 60.0
                    self.results["idle"][name] = {
                        "samples": s, "first": s[0][1], "last": s[-1][1],
                        "growth_kib_per_min": (s[-1][1] - s[0][1]) / minutes_run,
                        "private_growth_kib_per_min": (s[-1][2] - s[0][2]) / minutes_run,
                        "anon_growth_kib_per_min": (s[-1][3] - s[0][3]) / minutes_run,
                        "slope_kib_per_min": slope_per_minute([(x[0], x[1]) for x in s]),
                        "private_slope_kib_per_min": slope_per_minute([(x[0], x[2]) for x in s]),
                        "anon_slope_kib_per_min": slope_per_minute([(x[0], x[3]) for x in s])}
            except RuntimeError as e:
                self.notes.append(f"idle measurement of {', '.join(group)}: {e}")
            finally:
                for proc in running.values():
                    stop_tree(proc)
        del dbus_pid

    def signin_phase(self):
        runs = self.args.runs
        tmp = os.path.join(self.work, "signin")
        os.makedirs(tmp)
        page = open(os.path.join(PAGES, PAGE_PATH.lstrip("/")), encoding="utf-8").read()
        html = {"headers": {"Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store"}, "body": page}
        routes = {
            "POST /api/auth/refresh": {"json": {"token": "benchaccess0123456789abcdef",
                                                "refreshToken": "benchrefresh0123456789abcdef"}},
            "POST /api/sso/ticket": {"json": {"ticket": "benchticket0123456789abcdef"}},
            "GET /api/sso/session": html,
            f"GET {PAGE_PATH}": html,
        }
        routes_path = os.path.join(tmp, "routes.json")
        with open(routes_path, "w", encoding="utf-8") as f:
            json.dump(routes, f)
        port_file = os.path.join(tmp, "port")
        server = subprocess.Popen([sys.executable, SIGNIN_SERVER, "--port-file", port_file, "--routes", routes_path,
                                   "--stdin-lifeline"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                  stderr=open(os.path.join(tmp, "server.log"), "wb"))
        session = None
        try:
            port = harness.wait_until(lambda: harness.read_port_file(port_file), 30, "the sign-in fixture")
            session = self.desktop(proxy_map={harness.PANEL_HOST: port})
            beacons = Beacons()
            session.server.add_handler("POST", BEACON_PATH, beacons.handler)
            env = dict(session.env)
            env.update({"WEBKIT_DISABLE_DMABUF_RENDERER": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"})
            beacon_url = session.url(BEACON_PATH, host="www.vexlo.test")
            cases = {
                "off": ("0", False, "start: off"),
                "no-record": ("1", False, "start: own sign-in (no-record)"),
                "record": ("1", True, "start: shared session \u2192 ticket hand-off"),
            }
            cands = {}
            for case, (switch, _, _) in cases.items():
                case_env = dict(env, VEXLO_SHARED_SIGNIN=switch)
                cands[case] = Candidate(f"signin-{case}", lambda url: [self.args.program, url], case_env, self.logs)

            def url_for(token):
                return session.url(f"{PAGE_PATH}?run={token}&b={urllib.parse.quote(beacon_url, safe='')}")

            attrs = ["service", CREDENTIAL_SERVICE, "username", "shared", "target", "default"]

            def set_record(present):
                session.run(["secret-tool", "clear"] + attrs, check=False)
                if present:
                    record = json.dumps({"v": 1, "user_id": "bench-user", "refresh_token": "benchrefresh0123456789abcdef",
                                         "updated_at": int(time.time() * 1000)}, separators=(",", ":"))
                    done = subprocess.run(["secret-tool", "store", f"--label=shared@{CREDENTIAL_SERVICE}:default"]
                                          + attrs + ["application", "vexlo-shared-signin"], input=record.encode(),
                                          env=session.desktop_env, capture_output=True, timeout=30)
                    if done.returncode != 0:
                        raise SystemExit(f"secret-tool store failed: {done.stderr.decode(errors='replace')}")

            results = {case: [] for case in cases}
            mismatched = {case: 0 for case in cases}
            self.results["signin_load_before"] = load_average()
            log("start decision: warm-up, then " + str(runs) + " rounds of off / no record / record")
            for i in range(runs + 1):
                for case, (_, present, line) in cases.items():
                    set_record(present)
                    cand = cands[case]
                    try:
                        ms, _, _, _ = self.one_run(beacons, cand, url_for, None, None)
                    except RuntimeError as e:
                        self.notes.append(f"start decision {case}, run {i}: {e}")
                        continue
                    with open(os.path.join(self.logs, f"{cand.name}-{cand.count:03d}.err"), encoding="utf-8",
                              errors="replace") as f:
                        said = f.read()
                    if ("[vexlo-signin] " + line) not in said:
                        mismatched[case] += 1
                        continue
                    if i > 0:
                        results[case].append(ms)
                if i:
                    log(f"start decision round {i}/{runs}: " + ", ".join(
                        f"{c} {results[c][-1]:.0f} ms" for c in cases if results[c]))
            self.results["signin"] = results
            self.results["signin_load_after"] = load_average()
            for case, n in mismatched.items():
                if n:
                    self.notes.append(f"start decision {case}: {n} run(s) did not log \"{cases[case][2]}\" "
                                      "and were left out")
        finally:
            if session is not None:
                session.__exit__(None, None, None)
            with contextlib.suppress(OSError):
                server.stdin.close()
            with contextlib.suppress(subprocess.TimeoutExpired):
                server.wait(5)
            if server.poll() is None:
                server.kill()
                server.wait(5)


def fmt_ms(s):
    return f"{s['median']:.0f}" if s else "–"


def fmt_iqr(s, scale=1.0, digits=0):
    return f"{s['q1'] / scale:.{digits}f}–{s['q3'] / scale:.{digits}f}" if s else "–"


def paired_difference(r, series, name):
    """Median and quartiles of (candidate - floor) over the rounds in which both were measured:
    they ran one after the other, so what the rest of the machine maps at the time largely cancels."""
    values = r[series] if isinstance(series, str) else series
    if name == "floor" or name not in values or "floor" not in values:
        return None
    rounds = r.get("rounds", {})
    mine = dict(zip(rounds.get(name, range(len(values[name]))), values[name]))
    floor = dict(zip(rounds.get("floor", range(len(values["floor"]))), values["floor"]))
    return summary([mine[k] - floor[k] for k in mine if k in floor])


def fmt_mib(s):
    return f"{s['median'] / MIB:.1f}" if s else "–"


def fmt_diff(s):
    return f"{s['median'] / MIB:+.1f} ({s['q1'] / MIB:+.1f} to {s['q3'] / MIB:+.1f})" if s else "–"


def report(bench, info):
    r = bench.results
    args = bench.args
    lines = []
    lines.append(f"Measured {info['date']} on {info['nproc']} CPUs ({info['cpu']}), {info['memory_gib']} GiB, "
                 f"Linux {info['kernel']}; WebKitGTK {info['webkitgtk']}, {info['epiphany']}, {info['chromium']}.")
    if "load_before" in r:
        lines.append(f"1-minute load average {r['load_before']:.1f} before and {r['load_after']:.1f} after the "
                     f"start-ups ({args.runs} runs each, interleaved, after one warm-up each).")
    if r.get("memory_in_use"):
        used = r["memory_in_use"]
        lines.append(f"Machine memory in use at the loaded samples: {min(used):.0%} to {max(used):.0%} "
                     "(both WebKit and Chromium trim caches as it grows).")
    lines.append("")
    order = [n for n in NAMES if r["startup"].get(n) or n in r["idle"]]
    anon = {name: [d.get("Pss_Anon", 0) for d in r.get("loaded_detail", {}).get(name, [])] for name in order}
    if order:
        floor_s = summary(r["startup"].get("floor", []))
        idle_head = f"Pss after {args.idle_minutes:g} min idle (MiB)"
        lines.append(f"| candidate | start-up median (ms) | IQR (ms) | × floor | Pss loaded median (MiB) | IQR (MiB) "
                     f"| Pss − floor, paired (MiB) | anonymous Pss median (MiB) | anonymous − floor, paired (MiB) "
                     f"| {idle_head} | idle growth, Pss / anonymous (MiB/min) |")
        lines.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        for name in order:
            s = summary(r["startup"].get(name, []))
            m = summary(r["loaded"].get(name, []))
            a = summary(anon.get(name, []))
            ratio = f"{s['median'] / floor_s['median']:.2f}" if s and floor_s else "–"
            d = paired_difference(r, "loaded", name)
            da = paired_difference(r, anon, name)
            idle = r["idle"].get(name)
            after = f"{idle['last'] / MIB:.1f}" if idle else "–"
            if idle:
                second = idle.get("anon_growth_kib_per_min")
                growth = f"{idle['growth_kib_per_min'] / MIB:+.2f} / " + (
                    f"{second / MIB:+.2f}" if second is not None else "–")
            else:
                growth = "–"
            lines.append(f"| {LABELS[name]} | {fmt_ms(s)} | {fmt_iqr(s)} | {ratio} | {fmt_mib(m)} | {fmt_iqr(m, MIB, 1)} "
                         f"| {fmt_diff(d)} | {fmt_mib(a)} | {fmt_diff(da)} | {after} | {growth} |")
        lines.append("")
    if r["signin"]:
        off = summary(r["signin"].get("off", []))
        text = f"The program's start decision, {args.runs} runs of each case, interleaved, after one warm-up"
        if "signin_load_before" in r:
            text += (f"; 1-minute load average {r['signin_load_before']:.1f} before and "
                     f"{r['signin_load_after']:.1f} after")
        lines.append(text + ".")
        lines.append("")
        lines.append("| program's start decision | start-up median (ms) | IQR (ms) | − switch off (ms) | × switch off |")
        lines.append("|---|---:|---:|---:|---:|")
        words = {"off": "switch off (VEXLO_SHARED_SIGNIN=0)", "no-record": "on, no shared record",
                 "record": "on, shared record, fixture answering at once (hand-off)"}
        for case in ("off", "no-record", "record"):
            s = summary(r["signin"].get(case, []))
            delta = f"{s['median'] - off['median']:+.0f}" if s and off else "–"
            ratio = f"{s['median'] / off['median']:.2f}" if s and off else "–"
            lines.append(f"| {words[case]} | {fmt_ms(s)} | {fmt_iqr(s)} | {delta} | {ratio} |")
        lines.append("")

    goals = []
    p_s, f_s = summary(r["startup"].get("program", [])), summary(r["startup"].get("floor", []))
    p_m, f_m = summary(r["loaded"].get("program", [])), summary(r["loaded"].get("floor", []))
    p_d = paired_difference(r, "loaded", "program")
    p_a = paired_difference(r, {n: [d.get("Pss_Anon", 0) for d in v] for n, v in r.get("loaded_detail", {}).items()},
                            "program")
    if p_s and f_s:
        ratio = p_s["median"] / f_s["median"]
        goals.append(f"start-up within 1.10× of the floor: {ratio:.3f}× — {'met' if ratio <= 1.10 else 'not met'}")
    if p_d:
        diff = p_d["median"] / MIB
        text = f"memory within 10 MiB of the floor (Pss, paired): {diff:+.1f} MiB — {'met' if diff <= 10 else 'not met'}"
        if p_a:
            text += f" (anonymous memory alone: {p_a['median'] / MIB:+.1f} MiB)"
        goals.append(text)
    for peer in ("epiphany", "chromium"):
        q_s, q_m = summary(r["startup"].get(peer, [])), summary(r["loaded"].get(peer, []))
        if p_s and q_s and p_m and q_m:
            ahead = p_s["median"] < q_s["median"] and p_m["median"] < q_m["median"]
            goals.append(f"ahead of {LABELS[peer]} in start-up and memory: {'met' if ahead else 'not met'}")
    if "program" in r["idle"]:
        idle = r["idle"]["program"]
        key = "anon_growth_kib_per_min" if "anon_growth_kib_per_min" in idle else "private_growth_kib_per_min"
        g = idle[key]
        what = "anonymous" if key.startswith("anon") else "private"
        goals.append(f"no idle growth ({what} memory, at most +0.05 MiB/min): {g / MIB:+.2f} MiB/min — "
                     f"{'met' if g <= 0.05 * MIB else 'not met'}")
    if goals:
        lines.append("Goals: " + "; ".join(goals) + ".")
        lines.append("")

    notes = list(bench.notes)
    if r.get("foreign_webkit"):
        fw = r["foreign_webkit"]
        notes.append(f"Other WebKit web processes running on the machine at the loaded samples: {min(fw)} to {max(fw)}; "
                     "they share library pages with the candidates and lower their Pss (file-backed pages are "
                     "split between all processes that map them), which is why the differences are paired by "
                     "round and anonymous Pss (Pss_Anon: heaps, JIT, stacks) is shown beside it.")
    for name, n in bench.unsteady.items():
        notes.append(f"{name}: {n} loaded sample(s) taken before private memory had settled (20 s limit).")
    if "wrapper_ms" in r:
        notes.append(f"GNOME Web starts inside a private mount namespace that adds the fixture certificate to "
                     f"the system bundle; that wrapper alone costs {r['wrapper_ms']:.1f} ms (median), included "
                     f"in its start-up.")
    for name, acts in r.get("activated", {}).items():
        if acts:
            listed = ", ".join(f"{n} ({statistics.median(v) / MIB:.1f} MiB, in {len(v)} runs)" for n, v in acts.items())
            notes.append(f"{LABELS[name]}: the session bus started {listed}; not counted in its tree.")
    for name, procs in r.get("processes", {}).items():
        notes.append(f"{LABELS[name]} tree: " + ", ".join(f"{n}×{c}" for n, c in sorted(procs.items())))
    if notes:
        lines.append("Notes:")
        lines.extend(f"- {n}" for n in notes)
    return "\n".join(lines)


def main(argv=None):
    p = argparse.ArgumentParser(description="Start-up and memory benchmark (see the README at the top of the file).")
    p.add_argument("--build", default=os.path.join(ROOT, "build"), help="build folder (default: build)")
    p.add_argument("--program", help="the program (default: BUILD/src/main/vexlo-dravik-lab)")
    p.add_argument("--bare", help="the bare web view (default: BUILD/bench/bare_webview)")
    p.add_argument("--runs", type=int, default=20)
    p.add_argument("--idle-minutes", type=float, default=5.0)
    p.add_argument("--idle-parallel", action="store_true")
    p.add_argument("--settle", type=float, default=3.0)
    p.add_argument("--timeout", type=float, default=60.0, help="seconds to wait for one run's beacon")
    p.add_argument("--only", default=",".join(NAMES))
    p.add_argument("--skip-startup", action="store_true")
    p.add_argument("--skip-signin", action="store_true")
    p.add_argument("--max-load", type=float)
    p.add_argument("--wait-load", type=float, default=60.0, help="minutes to wait for --max-load")
    p.add_argument("--out")
    p.add_argument("--json")
    p.add_argument("--keep", action="store_true")
    p.add_argument("--report-from", metavar="JSON", help="print the tables of an earlier run's --json file")
    args = p.parse_args(argv)
    if args.report_from:
        with open(args.report_from, encoding="utf-8") as f:
            saved = json.load(f)
        import types
        bench = types.SimpleNamespace(results=saved["results"], args=argparse.Namespace(**saved["args"]),
                                      notes=saved.get("notes", []), unsteady=saved.get("unsteady", {}))
        print(report(bench, saved["machine"]))
        return 0
    args.program = os.path.abspath(args.program or os.path.join(args.build, "src", "main", "vexlo-dravik-lab"))
    args.bare = os.path.abspath(args.bare or os.path.join(args.build, "bench", "bare_webview"))
    names = [n.strip() for n in args.only.split(",") if n.strip()]
    unknown = set(names) - set(NAMES)
    if unknown:
        p.error(f"unknown candidates: {', '.join(sorted(unknown))}")
    needed = {"program": args.program, "floor": args.bare}
    for name, path in needed.items():
        if (name in names or (name == "program" and not args.skip_signin)) and not os.access(path, os.X_OK):
            p.error(f"{path} is missing: build it first (see the README at the top of this file)")
    for tool, name in (("epiphany", "epiphany"), ("chromium", "chromium")):
        if name in names and shutil.which(tool) is None:
            p.error(f"{tool} is not installed: run bench/setup")

    bench = Bench(args)
    log(f"work folder {bench.work}")
    info = machine()
    under_load = not wait_for_load(args.max_load, args.wait_load)
    if under_load:
        bench.notes.append(f"Measured under load: the 1-minute load average stayed at or above {args.max_load}.")
    try:
        if not args.skip_startup or args.idle_minutes > 0:
            session = bench.desktop()
            try:
                beacons = Beacons()
                session.server.add_handler("POST", BEACON_PATH, beacons.handler)
                cands = bench.candidates(session, names)
                if not args.skip_startup:
                    bench.startup_phase(session, beacons, cands)
                bench.idle_phase(session, beacons, cands)
            finally:
                session.__exit__(None, None, None)
        if not args.skip_signin:
            bench.signin_phase()
    finally:
        if args.json:
            with open(args.json, "w", encoding="utf-8") as f:
                json.dump({"machine": info, "args": vars(args), "results": bench.results, "notes": bench.notes,
                           "unsteady": bench.unsteady}, f, indent=1)
        if not args.keep:
            shutil.rmtree(bench.work, ignore_errors=True)
    text = report(bench, info)
    print(text)
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
