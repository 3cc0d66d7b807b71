"""The installer update in the real program, as the panel page runs it: begin, base64 chunks,
the progress events the page receives, the install by kind (an AppImage that records that it ran,
a .deb through a stub xdg-open on PATH) and the program's own exit with status 0 about 0.9 s
after the installer started. TMPDIR points into the test's folder, so the update folder is the
test's own."""

import base64
import math
import os
import stat
import tempfile
import threading
import time
import unittest


from e2e_driver import Driver, read_records, recording_script  # noqa: E402
from harness import Session

START_TIMEOUT = 90
EVENT = "vexlo://update-progress"


def percent(written, total):
    if total == 0:
        return -1
    return min(100, math.floor(written / total * 100 + 0.5))


def payload(written, total):
    return f'{{"received":{written},"total":{total},"percent":{percent(written, total)}}}'


class ExitWatch:
    """Notes the wall-clock time at which the program ends."""

    def __init__(self, proc):
        self.proc = proc
        self.ended_at = None
        self.status = None
        self._thread = threading.Thread(target=self._wait, daemon=True)
        self._thread.start()

    def _wait(self):
        self.status = self.proc.wait()
        self.ended_at = time.time()

    def join(self, timeout):
        self._thread.join(timeout)
        if self._thread.is_alive():
            raise AssertionError(f"the program did not end within {timeout}s")


class UpdateRun(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="vexlo-update-e2e-")
        self.tmp = self._tmp.name
        self.tmpdir = os.path.join(self.tmp, "tmpdir")
        os.makedirs(self.tmpdir)
        self.pages = os.path.join(self.tmp, "pages")
        self.driver = Driver(self.pages)
        self.log = os.path.join(self.tmp, "started.log")

    def tearDown(self):
        self._tmp.cleanup()

    def session(self, env=None):
        return Session(args=[Driver.url("main")], pages_dir=self.pages, env=dict({"TMPDIR": self.tmpdir}, **(env or {})))

    def call(self, s, command, args=None):
        return self.driver.call(s, "main", command, args)

    def download(self, s, filename, content, pieces=3):
        """begin, then the content in `pieces` chunks and one empty chunk; checks every answer and
        the progress events the page received."""
        self.assertEqual(self.driver.listen(s, "main", EVENT), {"ok": True, "value": None})
        begun = self.call(s, "vexlo_update_begin", {"filename": filename, "total": len(content)})
        self.assertTrue(begun["ok"], begun)
        step = -(-len(content) // pieces)
        expected, written = [], 0
        for at in range(0, len(content), step):
            part = content[at:at + step]
            written += len(part)
            # A line break in the text, as a wrapping encoder would put it.
            text = base64.b64encode(part).decode()
            text = text[:8] + "\n" + text[8:]
            self.assertEqual(self.call(s, "vexlo_update_chunk", {"data": text}), {"ok": True, "value": written})
            expected.append(payload(written, len(content)))
        self.assertEqual(self.call(s, "vexlo_update_chunk", {"data": ""}), {"ok": True, "value": written})
        expected.append(payload(written, len(content)))
        s.wait_until(lambda: len(self.driver.events(s, "main")) >= len(expected), 15, "the progress events")
        events = self.driver.events(s, "main")
        self.assertEqual([e["event"] for e in events], [EVENT] * len(expected))
        self.assertEqual([e["payload"] for e in events], expected)
        return begun["value"]

    def install_and_watch_exit(self, s, path):
        watch = ExitWatch(s.proc)
        installed = self.call(s, "vexlo_update_install")
        self.assertEqual(installed, {"ok": True, "value": path})
        s.wait_until(lambda: read_records(self.log), 15, "the installer started")
        started_at = os.stat(self.log).st_mtime
        watch.join(15)
        self.assertEqual(watch.status, 0, s.stderr_text())
        delay = watch.ended_at - started_at
        self.assertGreaterEqual(delay, 0.8, "the program must wait 0.9 s before it ends")
        self.assertLess(delay, 5.0)

    def test_appimage_update_runs_the_installer_and_exits(self):
        content = recording_script(self.log) + b"# " + bytes(range(32, 127)) * 40 + b"\n"
        with self.session() as s:
            self.driver.install(s)
            s.wait_report("hello@main", START_TIMEOUT)
            path = self.download(s, "../x/Tool 1.AppImage", content)
            self.assertEqual(path, os.path.join(self.tmpdir, "vexlo-update", "Tool1.AppImage"))
            folder = os.path.dirname(path)
            self.assertEqual(stat.S_IMODE(os.lstat(folder).st_mode), 0o700)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), content)
            self.install_and_watch_exit(s, path)
            self.assertEqual(read_records(self.log), [[]])
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o755)

    def test_deb_update_opens_the_package_and_exits(self):
        bin_dir = os.path.join(self.tmp, "bin")
        os.makedirs(bin_dir)
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "wb") as f:
            f.write(recording_script(self.log) + b"exit 3\n")
        os.chmod(opener, 0o755)
        content = b"!<arch>\n" + os.urandom(5000)
        with self.session(env={"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")}) as s:
            self.driver.install(s)
            s.wait_report("hello@main", START_TIMEOUT)
            path = self.download(s, "app_1.0_amd64.deb", content, pieces=2)
            # The opener's failure does not matter: the program still ends.
            self.install_and_watch_exit(s, path)
            self.assertEqual(read_records(self.log), [[path]])

    def test_refusals_leave_the_program_running(self):
        with self.session() as s:
            self.driver.install(s)
            s.wait_report("hello@main", START_TIMEOUT)
            refused = lambda command, args=None: self.call(s, command, args)  # noqa: E731
            self.assertEqual(refused("vexlo_update_chunk", {"data": "QUJD"}),
                             {"ok": False, "error": "no download in progress"})
            self.assertEqual(refused("vexlo_update_install"), {"ok": False, "error": "no download in progress"})
            self.assertEqual(refused("vexlo_update_begin", {"filename": "tool.rpm"}),
                             {"ok": False, "error": "unsupported installer kind"})
            self.assertEqual(refused("vexlo_update_begin", {"filename": "???"}),
                             {"ok": False, "error": "bad installer name"})
            answer = refused("vexlo_update_begin", {"filename": "tool.deb", "total": -1})
            self.assertFalse(answer["ok"])
            self.assertTrue(answer["error"].startswith("invalid args `total` for command `vexlo_update_begin`"), answer)

            self.assertTrue(refused("vexlo_update_begin", {"filename": "tool.deb", "total": 10})["ok"])
            self.assertEqual(refused("vexlo_update_chunk", {"data": "QU!D"}), {"ok": False, "error": "bad base64"})
            self.assertEqual(refused("vexlo_update_chunk", {"data": "QUJD=!!"}), {"ok": True, "value": 3})
            self.assertEqual(refused("vexlo_update_install"), {"ok": False, "error": "size mismatch"})
            self.assertTrue(refused("vexlo_update_begin", {"filename": "tool.deb"})["ok"])
            self.assertEqual(refused("vexlo_update_install"), {"ok": False, "error": "incomplete download"})
            time.sleep(1.5)  # longer than the exit delay: nothing may have scheduled an exit
            self.assertIsNone(s.proc.poll())

    def test_a_planted_update_folder_is_refused(self):
        elsewhere = os.path.join(self.tmp, "elsewhere")
        os.makedirs(elsewhere, mode=0o700)
        folder = os.path.join(self.tmpdir, "vexlo-update")
        os.symlink(elsewhere, folder)
        with self.session() as s:
            self.driver.install(s)
            s.wait_report("hello@main", START_TIMEOUT)
            self.assertEqual(self.call(s, "vexlo_update_begin", {"filename": "tool.deb"}),
                             {"ok": False, "error": f"update folder {folder} is not a private folder of this user"})
            self.assertEqual(os.listdir(elsewhere), [])


if __name__ == "__main__":
    unittest.main()
