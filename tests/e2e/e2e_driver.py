"""A step driver for the end-to-end tests of the speech, window and update commands.

The fixture page /driver.html?id=ID (served on any host) asks the fixture server for its next
step with a long poll on GET /step?id=ID, performs it through the shell's script API and POSTs
the outcome as the report "step@ID" with the step's sequence number. So a test drives any window
of the program from Python, one call at a time, and sees every answer exactly as the page sees it.

On load the page reports "hello@ID": {href, panel_url, boot_lang_type, has_api, desktop}.

Steps:
  call(session, ID, command, args)   window.__VEXLO_SHELL__.core.invoke(command, args)
                                     -> {"ok": True, "value": ...} or {"ok": False, "error": ...}
  send(ID, command, args)            the same call, not waited for
  listen(session, ID, event)         __VEXLO_SHELL__.event.listen(event, ...); each event is reported as
                                     "event@ID": {event, n, payload} with `payload` the page's
                                     JSON.stringify of what it received, n counting from 1
  post(session, ID, data)            window.postMessage(data, "*") (the desktop bridge's protocol)
  script(session, ID, code)          runs `code` as the body of an async function of `api` (the
                                     script API) in the page -> {"ok": True, "value": its result}
  events(session, ID)                the "event@ID" reports so far, in the order the page got them

Usage:
  driver = Driver(pages_dir)         writes the page into pages_dir (give it to Session)
  with Session(args=[driver.url("main")], pages_dir=pages_dir) as s:
      driver.install(s)
  session = driver.start_session(timeout, **session_args)   the same, up to the page's first report
"""

import json
import os
import threading
import time
import urllib.parse

from harness import Session

PANEL_HOST = "panel.vexlo.test"

DRIVER_PAGE = r"""<!doctype html>
<html>
<head><meta charset="utf-8"><title>driver</title></head>
<body style="margin:0;background:#1d3557;color:#fff;font:20px sans-serif">
<p id="who" style="margin:24px"></p>
<script>
(async () => {
  const id = new URLSearchParams(location.search).get("id") || "main";
  document.getElementById("who").textContent = id;
  const post = (data) =>
    fetch("/report", {method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify(data)})
      .catch(() => {});
  const api = window.__VEXLO_SHELL__;
  await post({
    name: "hello@" + id,
    href: location.href,
    panel_url: window.__VX_PANEL_URL === undefined ? null : window.__VX_PANEL_URL,
    boot_lang_type: typeof window.__VX_BOOT_LANG,
    has_api: !!(api && api.core),
    desktop: window.__VEXLO_DESKTOP__ === true,
  });
  let received = 0;
  for (;;) {
    let step = null;
    try {
      const r = await fetch("/step?id=" + encodeURIComponent(id), {cache: "no-store"});
      if (r.status === 200) step = await r.json();
    } catch (e) {
      await new Promise((done) => setTimeout(done, 200));
      continue;
    }
    if (!step) continue;
    let result;
    try {
      if (step.kind === "listen") {
        await api.event.listen(step.event, (e) => {
          received += 1;
          post({name: "event@" + id, event: e.event, n: received, payload: JSON.stringify(e.payload)});
        });
        result = {ok: true, value: null};
      } else if (step.kind === "script") {
        const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
        result = {ok: true, value: await new AsyncFunction("api", step.code)(api)};
      } else if (step.kind === "post") {
        window.postMessage(step.data, "*");
        result = {ok: true, value: null};
      } else {
        result = {ok: true, value: await api.core.invoke(step.command, step.args)};
      }
    } catch (e) {
      result = {ok: false, error: typeof e === "string" ? e : String(e)};
    }
    await post({name: "step@" + id, seq: step.seq, result});
  }
})();
</script>
</body>
</html>
"""


def recording_script(log):
    """A shell script that appends each start to `log`: its argument count, then its arguments,
    each ended by a NUL byte."""
    return f"#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> '{log}'\n".encode()


def read_records(path):
    """The starts that recording_script logged, each the list of its arguments."""
    try:
        with open(path, "rb") as f:
            fields = f.read().split(b"\0")[:-1]
    except FileNotFoundError:
        return []
    records, i = [], 0
    while i < len(fields):
        n = int(fields[i])
        if i + 1 + n > len(fields):
            break  # a start still being written
        records.append([a.decode() for a in fields[i + 1:i + 1 + n]])
        i += 1 + n
    return records


class Driver:
    def __init__(self, pages_dir):
        self.pages_dir = pages_dir
        os.makedirs(pages_dir, exist_ok=True)
        with open(os.path.join(pages_dir, "driver.html"), "w", encoding="utf-8") as f:
            f.write(DRIVER_PAGE)
        self._cond = threading.Condition()
        self._queues = {}
        self._seq = 0

    @staticmethod
    def url(page_id, host=PANEL_HOST):
        return f"https://{host}/driver.html?" + urllib.parse.urlencode({"id": page_id})

    def start_session(self, timeout, **session_args):
        """A program started at this driver's page "main", the driver installed and the page's
        first report in. The caller ends the session; a start that fails ends it here."""
        session = Session(args=[Driver.url("main")], pages_dir=self.pages_dir, **session_args)
        session.__enter__()
        try:
            self.install(session)
            session.wait_report("hello@main", timeout)
        except BaseException:
            session.__exit__(None, None, None)
            raise
        return session

    def install(self, session):
        session.server.add_handler("GET", "/step", self._next_step)

    def _next_step(self, handler):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(handler.path).query)
        page_id = (query.get("id") or ["main"])[0]
        # Short polls: every page holds one request open, and the web view has only a few
        # connections per host; a long hold would starve the loads of the pages opened later.
        deadline = time.monotonic() + 1
        with self._cond:
            while not self._queues.get(page_id):
                left = deadline - time.monotonic()
                if left <= 0:
                    return (204, {}, b"")
                self._cond.wait(left)
            step = self._queues[page_id].pop(0)
        return (200, {"Content-Type": "application/json"}, json.dumps(step).encode())

    def _queue(self, page_id, step):
        with self._cond:
            self._seq += 1
            step = dict(step, seq=self._seq)
            self._queues.setdefault(page_id, []).append(step)
            self._cond.notify_all()
        return step

    def _run(self, session, page_id, step, timeout):
        step = self._queue(page_id, step)

        def answered():
            for report in session.reports(f"step@{page_id}"):
                if report.get("seq") == step["seq"]:
                    return report["result"]
            return None

        return session.wait_until(answered, timeout, f"the answer of {step} in page {page_id}")

    def call(self, session, page_id, command, args=None, timeout=30):
        return self._run(session, page_id, {"kind": "invoke", "command": command, "args": args or {}}, timeout)

    def send(self, page_id, command, args=None):
        """Queues a call without waiting for its answer (for a call that ends its own page)."""
        self._queue(page_id, {"kind": "invoke", "command": command, "args": args or {}})

    def listen(self, session, page_id, event, timeout=30):
        return self._run(session, page_id, {"kind": "listen", "event": event}, timeout)

    def script(self, session, page_id, code, timeout=30):
        return self._run(session, page_id, {"kind": "script", "code": code}, timeout)

    def post(self, session, page_id, data, timeout=30):
        return self._run(session, page_id, {"kind": "post", "data": data}, timeout)

    @staticmethod
    def events(session, page_id):
        return sorted(session.reports(f"event@{page_id}"), key=lambda r: r["n"])
