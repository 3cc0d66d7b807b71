"""The signed-out-elsewhere watcher in the real program: another process signs the user out
everywhere, and within about 1.5 s (the watcher) or at once when window `main` gains focus (the
focus handler) the program writes its one log line, drops the window's cookies and shows the
wall address, which is the start address. A damaged stamp file never triggers."""

import time
import unittest

from harness import PANEL_HOST, Session
from signin_support import (SIGNIN_PAGES, SigninBackend, log_lines, lookup_record, now_ms, page_url, run_mode,
                            store_record, wait_tagged, write_stamp)

START_TIMEOUT = 90
MAIN_TITLE = "Dravik Workbench"
ELSEWHERE = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"
LOADED = f"loaded@{PANEL_HOST}"
CALLS = f"calls@{PANEL_HOST}"


class SignedOutElsewhere(unittest.TestCase):
    def wait_elsewhere(self, count, within):
        """Polls the log closely (the timing is the point here); answers when the count-th line came."""
        deadline = time.monotonic() + within
        while True:
            self.s._alive_check()
            if log_lines(self.s).count(ELSEWHERE) >= count:
                return time.monotonic()
            if time.monotonic() >= deadline:
                raise AssertionError(f"no sign-out line #{count} within {within}s: {log_lines(self.s)}")
            time.sleep(0.01)

    def wait_wall(self, load):
        """The load-th load of the wall page: it found no cookie and no stored item, and opened
        (brought to the front) the battle window again, so window `main` has no focus."""
        loaded = wait_tagged(self.s, LOADED, "wall", count=load, timeout=30)
        self.assertEqual(loaded["href"], self.wall)
        self.assertEqual(loaded["cookie"], "")
        self.assertIsNone(loaded["stored"])
        wait_tagged(self.s, CALLS, "wall", count=load, timeout=30)

    def test_watcher_and_focus(self):
        self.wall = page_url(**{"as": "wall", "cookie": "w1", "calls": "open_battle",
                                "battle": page_url(**{"as": "battle"})})
        s = self.s = Session(start=False, keyring=True, shared_signin=True, pages_dir=SIGNIN_PAGES)
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        backend = SigninBackend(s).__enter__()
        self.addCleanup(backend.__exit__, None, None, None)
        # The server is down at start-up: the record stays, and the page signs in by itself.
        backend.set_routes({"POST /api/auth/refresh": {"status": 500}, "POST /api/auth/logout": {"status": 204}})
        store_record(s, "user_7", "stored-refresh-token-01")
        s.start(args=[self.wall])

        first = wait_tagged(s, LOADED, "wall", timeout=START_TIMEOUT)
        self.assertEqual(first["cookie"], "")
        wait_tagged(s, CALLS, "wall", timeout=START_TIMEOUT)
        main = s.wait_window(title=MAIN_TITLE)
        battle = s.wait_window(title="battle")
        self.assertEqual(log_lines(s), ["start: own sign-in (offline)"])

        # Another process signs out everywhere: the watcher notices within one interval.
        done = run_mode(s, ["--vexlo-signout"])
        self.assertEqual(done.stdout.decode(), "shared sign-in: signed out (record removed)\n")
        signed_out = time.monotonic()
        self.assertIsNone(lookup_record(s))
        noticed = self.wait_elsewhere(1, 5)
        self.assertLess(noticed - signed_out, 2.5)
        self.wait_wall(2)

        # Focus: with window `main` in the background, a watcher tick (anchored by a sign-out it
        # notices) is followed by another sign-out and by activating `main`. The next tick is at
        # least 1.5 s after the anchor; the focus handler must have answered well before.
        for trial in range(2):
            count = 2 + 2 * trial
            write_stamp(s, f"{now_ms() + 10 * count}\n")
            tick = self.wait_elsewhere(count, 5)
            self.wait_wall(count + 1)
            time.sleep(max(0.0, tick + 0.3 - time.monotonic()))
            self.assertLess(time.monotonic() - tick, 1.0, "the page took too long to load for this trial")
            write_stamp(s, f"{now_ms() + 10 * count + 5}\n")
            s.activate(main)
            focused = self.wait_elsewhere(count + 1, 5)
            self.assertLess(focused - tick, 1.3, "the focus handler did not run before the next watcher tick")
            self.wait_wall(count + 2)
        self.assertEqual(log_lines(s), ["start: own sign-in (offline)"] + [ELSEWHERE] * 5)

        # A damaged stamp file reads as 0: neither trigger reacts to it.
        for damaged in ("garbage\n", "", "-\n", "1e3\n"):
            write_stamp(s, damaged)
            time.sleep(1.7)
            s.activate(battle)
            time.sleep(0.2)
            s.activate(main)
            time.sleep(0.3)
        self.assertEqual(log_lines(s).count(ELSEWHERE), 5)
        self.assertEqual(len([r for r in s.reports(LOADED) if r.get("tag") == "wall"]), 6)


if __name__ == "__main__":
    unittest.main()
