"""The command-line sign-in modes as processes of the real program, with the real Secret Service
and the sign-in fixture server: one line of answer on the right stream, the exit status, what
the shared record and the sign-out stamp hold afterwards, and nothing else of the program
started (no window, no thread of its own)."""

import json
import os
import time
import unittest

from harness import TESTS, Session
from signin_support import (SIGNIN_PAGES, SigninBackend, hold_lock, lookup_record, lookup_secret, now_ms, read_stamp,
                            record_json, run_mode, stamp_path, start_mode, store_record, store_secret)

TOKEN = "stored-refresh-token-01"
SESSION_BUS = os.path.join(TESTS, "shared-signin", "session_bus.sh")


def thread_count(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except FileNotFoundError:
        return None


class CommandLineModes(unittest.TestCase):
    keyring = True

    def setUp(self):
        # The desktop session gives the modes a display that they must not use.
        self.s = Session(start=False, keyring=self.keyring, pages_dir=SIGNIN_PAGES)
        self.s.__enter__()
        self.addCleanup(self.s.__exit__, None, None, None)
        self.backend = SigninBackend(self.s).__enter__()
        self.addCleanup(self.backend.__exit__, None, None, None)
        self.backend.set_routes({"POST /api/auth/logout": {"status": 204}})

    def answer(self, args, env=None):
        done = run_mode(self.s, args, env)
        return done.returncode, done.stdout.decode(), done.stderr.decode()


class WithSecretService(CommandLineModes):
    def test_state(self):
        rows = [
            ("no record", False, {}, "shared sign-in: signed out\n"),
            ("record", True, {}, "shared sign-in: signed in\n"),
            # The modes ignore the switch, unlike the page command.
            ("record, switch off", True, {"VEXLO_SHARED_SIGNIN": "0"}, "shared sign-in: signed in\n"),
        ]
        for name, record, env, line in rows:
            with self.subTest(name):
                if record:
                    store_record(self.s, "user_7", TOKEN)
                self.assertEqual(self.answer(["--vexlo-signin-state"], env), (0, line, ""))
        # A record of another format version does not count, and reading leaves it alone.
        store_secret(self.s, record_json("user_7", TOKEN).replace('"v":1', '"v":2'))
        self.assertEqual(self.answer(["--vexlo-signin-state"]), (0, "shared sign-in: signed out\n", ""))
        self.assertEqual(lookup_record(self.s)["v"], 2)

    def test_both_switches_run_the_state_mode(self):
        store_record(self.s, "user_7", TOKEN)
        for args in (["--vexlo-signout", "--vexlo-signin-state"], ["--vexlo-signin-state", "x", "--vexlo-signout"]):
            with self.subTest(args=args):
                self.assertEqual(self.answer(args), (0, "shared sign-in: signed in\n", ""))
        self.assertEqual(lookup_record(self.s)["refresh_token"], TOKEN)
        self.assertEqual(self.backend.requests(), [])
        self.assertIsNone(read_stamp(self.s))

    def test_near_miss_switches_select_nothing(self):
        # Not a mode: the program starts its window as usual, and signs nobody out.
        store_record(self.s, "user_7", TOKEN)
        self.s.start(args=["--vexlo-signout=1", "--VEXLO-SIGNIN-STATE", "--vexlo-signin-state "])
        self.s.wait_window(title="Dravik Workbench", timeout=90)
        self.assertEqual(self.s.stdout_text(), "")
        self.assertEqual(lookup_record(self.s)["refresh_token"], TOKEN)

    def test_sign_out_with_a_record(self):
        store_record(self.s, "user_7", TOKEN)
        before = now_ms()
        # The logout answer is ignored, a failure included.
        self.backend.set_routes({"POST /api/auth/logout": {"status": 500}})
        self.assertEqual(self.answer(["--vexlo-signout"]),
                         (0, "shared sign-in: signed out (record removed)\n", ""))
        self.assertIsNone(lookup_record(self.s))
        stamp = read_stamp(self.s)
        self.assertRegex(stamp, r"^[0-9]+\n$")
        self.assertGreaterEqual(int(stamp), before)
        logout = self.backend.requests("/api/auth/logout")
        self.assertEqual([r["body"] for r in logout],
                         [json.dumps({"everywhere": True, "refreshToken": TOKEN}, separators=(",", ":"))])

    def test_sign_out_grows_a_stamp_that_is_ahead_of_the_clock(self):
        ahead = now_ms() + 3_600_000
        os.makedirs(os.path.dirname(stamp_path(self.s)), exist_ok=True)
        with open(stamp_path(self.s), "w", encoding="ascii") as f:
            f.write(f"{ahead}\n")
        store_record(self.s, "user_7", TOKEN)
        self.assertEqual(self.answer(["--vexlo-signout"])[0], 0)
        self.assertEqual(read_stamp(self.s), f"{ahead + 1}\n")

    def test_sign_out_without_a_record(self):
        self.assertEqual(self.answer(["--vexlo-signout"]), (0, "shared sign-in: signed out (no record)\n", ""))
        self.assertEqual(self.backend.requests(), [])
        self.assertIsNone(read_stamp(self.s))

    def test_sign_out_of_an_entry_it_cannot_read_is_announced(self):
        # Regression: a newer program's record (v 2) was deleted without a stamp, so the programs
        # signed in with it were never told. It cannot be logged out (no token this program
        # reads), but its removal is announced.
        store_secret(self.s, record_json("user_7", TOKEN).replace('"v":1', '"v":2'))
        before = now_ms()
        self.assertEqual(self.answer(["--vexlo-signout"]), (0, "shared sign-in: signed out (no record)\n", ""))
        self.assertIsNone(lookup_secret(self.s))
        stamp = read_stamp(self.s)
        self.assertRegex(stamp or "", r"^[0-9]+\n$")
        self.assertGreaterEqual(int(stamp), before)
        self.assertEqual(self.backend.requests(), [])

    def test_sign_out_with_the_switch_off(self):
        store_record(self.s, "user_7", TOKEN)
        self.assertEqual(self.answer(["--vexlo-signout"], {"VEXLO_SHARED_SIGNIN": "0"}),
                         (0, "shared sign-in: signed out (record removed)\n", ""))
        self.assertIsNone(lookup_record(self.s))

    def test_sign_out_while_another_program_holds_the_lock(self):
        store_record(self.s, "user_7", TOKEN)
        hold_lock(self.s)
        started = time.monotonic()
        proc = start_mode(self.s, ["--vexlo-signout"])
        try:
            # While it waits for the lock the process has no window and no thread of the program's
            # own: the mode runs before GTK, the runtime's pools or the watcher exist. The one
            # thread besides the main thread is JavaScriptCore's allocator scavenger, which the
            # library starts from its static initialiser, before main runs.
            time.sleep(1.0)
            self.assertIsNone(proc.poll())
            self.assertLessEqual(thread_count(proc.pid), 2)
            windows = self.s.run(["xdotool", "search", "--pid", str(proc.pid)], check=False).split()
            self.assertEqual(windows, [])
            out, err = proc.communicate(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate(timeout=30)
        self.assertGreaterEqual(time.monotonic() - started, 3.0)
        self.assertEqual((proc.returncode, out.decode(), err.decode()),
                         (2, "", "shared sign-in: sign-out failed (busy)\n"))
        self.assertEqual(lookup_record(self.s)["refresh_token"], TOKEN)
        self.assertEqual(self.backend.requests(), [])


class WithoutSecretService(CommandLineModes):
    # The harness's bus would start a keyring on demand; this one has nothing to offer.
    keyring = False

    def answer(self, args, env=None):
        done = run_mode(self.s, ["--no-secret-service", self.s.binary, *args],
                        {"DBUS_SESSION_BUS_ADDRESS": None, "VEXLO_SIGNIN_DIR": self.signin_dir, **(env or {})},
                        program=["sh", SESSION_BUS])
        # The private bus daemon's own notices are not the program's.
        err = "".join(line for line in done.stderr.decode().splitlines(keepends=True)
                      if not line.startswith("dbus-daemon["))
        return done.returncode, done.stdout.decode(), err

    def test_store_failure(self):
        self.signin_dir = os.path.join(self.s.tmp, "signin")
        self.assertEqual(self.answer(["--vexlo-signin-state"]), (0, "shared sign-in: signed out\n", ""))
        self.assertEqual(self.answer(["--vexlo-signout"]), (2, "", "shared sign-in: sign-out failed (no-vault)\n"))
        self.assertFalse(os.path.exists(os.path.join(self.signin_dir, "signed-out-at")))
        self.assertFalse(os.path.exists(os.path.join(self.signin_dir, "device.lock")))


if __name__ == "__main__":
    unittest.main()
