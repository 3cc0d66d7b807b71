"""A window whose web process ends unexpectedly loads its page again: window `main` its start
address, another window the address it was showing. A page that takes its process down again as
soon as it is loaded is loaded a few times only, and the program stays up."""

import os
import signal
import tempfile
import time
import unittest

from e2e_driver import Driver
from harness import Session

START_TIMEOUT = 90


def web_processes(s):
    return [pid for pid, name in s.descendants() if name.startswith("WebKitWebProces")]


class WebProcessCrash(unittest.TestCase):
    def setUp(self):
        self._pages = tempfile.TemporaryDirectory(prefix="vexlo-crash-pages-")
        self.driver = Driver(self._pages.name)

    def tearDown(self):
        self._pages.cleanup()

    def kill_web_processes(self, s):
        pids = web_processes(s)
        self.assertTrue(pids, "no web process to end")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)

    def wait_hellos(self, s, page_id, count):
        return s.wait_until(lambda: len(s.reports(f"hello@{page_id}")) >= count, 60,
                            f"{count} loads of page {page_id}")

    def test_killed_pages_load_again(self):
        with Session(args=[Driver.url("main")], pages_dir=self._pages.name) as s:
            self.driver.install(s)
            s.wait_report("hello@main", START_TIMEOUT)
            answer = self.driver.call(s, "main", "vexlo_open_window",
                                      {"url": Driver.url("second") + "&at=2", "label": "private-second"})
            self.assertEqual(answer, {"ok": True, "value": None})
            s.wait_report("hello@second", START_TIMEOUT)

            self.kill_web_processes(s)
            self.wait_hellos(s, "main", 2)
            self.wait_hellos(s, "second", 2)
            self.assertEqual(s.reports("hello@main")[-1]["href"], Driver.url("main"))
            self.assertEqual(s.reports("hello@second")[-1]["href"], Driver.url("second") + "&at=2")
            # The reloaded pages answer commands again. A poll of the ended page may still be held
            # by the fixture server for up to a second and would take the step: let it lapse.
            time.sleep(1.5)
            self.assertEqual(self.driver.call(s, "main", "vexlo_window_ctl", {"op": "probe"}),
                             {"ok": False, "error": "vexlo_window_ctl: unknown op"})
            self.assertIn("loading", s.stderr_text())

    def test_a_page_that_crashes_at_once_is_not_loaded_in_a_loop(self):
        with Session(args=[Driver.url("main")], pages_dir=self._pages.name) as s:
            self.driver.install(s)
            s.wait_report("hello@main", START_TIMEOUT)
            # Each kill right after the page came back counts as a crash at once: three more
            # loads, then none.
            for loads in range(2, 5):
                self.kill_web_processes(s)
                self.wait_hellos(s, "main", loads)
            self.kill_web_processes(s)
            s.wait_until(lambda: "not loading it again" in s.stderr_text(), 15, "the loop guard's line")
            time.sleep(3)
            self.assertEqual(len(s.reports("hello@main")), 4)
            self.assertIsNone(s.proc.poll(), "the program must stay up")


if __name__ == "__main__":
    unittest.main()
