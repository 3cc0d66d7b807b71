"""The shared sign-in at start-up, in the real program with the real Secret Service, the sign-in
fixture server and the panel fixture: one log line per start, what the shared record holds
afterwards, whether the device lock is left behind, and which address window `main` opened."""

import json
import os
import time
import unittest

from harness import BUILTIN_PANEL_ADDRESS, PANEL_HOST, Session
from signin_support import (SIGNIN_PAGES, SigninBackend, hold_lock, lock_path, log_lines, lookup_record,
                            store_record, wait_log, wait_reports)

START_TIMEOUT = 90
START = f"https://{PANEL_HOST}/app/dravik-lab?as=start"
STORED_TOKEN = "stored-refresh-token-01"
ROTATED_TOKEN = "rotated-refresh-token-0001"
ACCESS = "refreshed-access-token-1"
TICKET = "handoff-ticket-00001+/"
REFRESH_OK = {"json": {"token": ACCESS, "refreshToken": ROTATED_TOKEN}}
SECRETS = (STORED_TOKEN, ROTATED_TOKEN, ACCESS, TICKET, "handoff-ticket-00001")


class StartUp(unittest.TestCase):
    def start(self, *, record=True, routes=None, env=None, lock=False, args=(START,)):
        """A session with the program started; answers (session, backend)."""
        s = Session(start=False, keyring=True, shared_signin=True, pages_dir=SIGNIN_PAGES, env=env)
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        backend = SigninBackend(s).__enter__()
        self.addCleanup(backend.__exit__, None, None, None)
        backend.set_routes(routes or {})
        if record:
            store_record(s, "user_7", STORED_TOKEN)
        if lock:
            hold_lock(s)
        self.started = time.monotonic()
        s.start(args=list(args))
        return s, backend

    def assert_opened_start_address(self, s, start=START):
        loaded = wait_reports(s, f"loaded@{PANEL_HOST}", 1, START_TIMEOUT)[0]
        self.assertEqual(loaded["href"], start)
        self.assertEqual(loaded["panel_url"], start)
        self.assertNotIn(("GET", PANEL_HOST, "/api/sso/session"), s.server.requests)

    def assert_one_line(self, s, text):
        self.assertEqual(log_lines(s), [text])
        stderr = s.stderr_text()
        for secret in SECRETS:
            self.assertNotIn(secret, stderr)

    def test_no_record_makes_no_call(self):
        s, backend = self.start(record=False)
        wait_log(s, "start: own sign-in (no-record)", START_TIMEOUT)
        self.assert_opened_start_address(s)
        self.assert_one_line(s, "start: own sign-in (no-record)")
        self.assertEqual(backend.requests(), [])
        self.assertIsNone(lookup_record(s))
        self.assertFalse(os.path.exists(lock_path(s)))

    def test_refused_refresh_deletes_the_record(self):
        s, backend = self.start(routes={"POST /api/auth/refresh": {"status": 401, "json": {"error": "expired"}}})
        wait_log(s, "start: own sign-in (refused)", START_TIMEOUT)
        self.assert_opened_start_address(s)
        self.assert_one_line(s, "start: own sign-in (refused)")
        self.assertIsNone(lookup_record(s))
        self.assertFalse(os.path.exists(lock_path(s)))
        refresh = backend.requests("/api/auth/refresh")
        self.assertEqual(len(refresh), 1)
        self.assertEqual(refresh[0]["body"], json.dumps({"refreshToken": STORED_TOKEN}, separators=(",", ":")))
        self.assertEqual(backend.requests("/api/sso/ticket"), [])

    def test_server_error_keeps_the_record(self):
        s, backend = self.start(routes={"POST /api/auth/refresh": {"status": 500}})
        wait_log(s, "start: own sign-in (offline)", START_TIMEOUT)
        self.assert_opened_start_address(s)
        self.assert_one_line(s, "start: own sign-in (offline)")
        record = lookup_record(s)
        self.assertEqual((record["user_id"], record["refresh_token"]), ("user_7", STORED_TOKEN))
        self.assertFalse(os.path.exists(lock_path(s)))

    def test_ticket_unavailable_keeps_the_rotated_record(self):
        s, backend = self.start(routes={"POST /api/auth/refresh": REFRESH_OK,
                                        "POST /api/sso/ticket": {"status": 503}})
        wait_log(s, "start: own sign-in (offline)", START_TIMEOUT)
        self.assert_opened_start_address(s)
        self.assert_one_line(s, "start: own sign-in (offline)")
        record = lookup_record(s)
        self.assertEqual((record["v"], record["user_id"], record["refresh_token"]), (1, "user_7", ROTATED_TOKEN))
        self.assertGreater(record["updated_at"], 1)
        self.assertFalse(os.path.exists(lock_path(s)))
        ticket = backend.requests("/api/sso/ticket")
        self.assertEqual(len(ticket), 1)
        self.assertIn(["Authorization", f"Bearer {ACCESS}"], ticket[0]["headers"])

    def test_live_lock_of_another_program_is_busy(self):
        s, backend = self.start(routes={"POST /api/auth/refresh": REFRESH_OK}, lock=True)
        wait_log(s, "start: own sign-in (busy)", START_TIMEOUT)
        waited = time.monotonic() - self.started
        self.assertGreaterEqual(waited, 3.0)
        self.assert_opened_start_address(s)
        self.assert_one_line(s, "start: own sign-in (busy)")
        self.assertEqual(backend.requests(), [])
        self.assertEqual(lookup_record(s)["refresh_token"], STORED_TOKEN)
        # Another program's lock is not ours to remove.
        self.assertTrue(os.path.exists(lock_path(s)))

    def test_switch_off(self):
        for value in (" 0 ", "0\n"):
            with self.subTest(value=value):
                s, backend = self.start(routes={"POST /api/auth/refresh": REFRESH_OK},
                                        env={"VEXLO_SHARED_SIGNIN": value})
                wait_log(s, "start: off", START_TIMEOUT)
                self.assert_opened_start_address(s)
                self.assert_one_line(s, "start: off")
                self.assertEqual(backend.requests(), [])
                self.assertEqual(lookup_record(s)["refresh_token"], STORED_TOKEN)
                self.assertFalse(os.path.exists(os.path.dirname(lock_path(s))))

    def test_hand_off_opens_the_session_address(self):
        s, backend = self.start(routes={"POST /api/auth/refresh": REFRESH_OK,
                                        "POST /api/sso/ticket": {"json": {"ticket": TICKET}}},
                                args=())
        text = "start: shared session \u2192 ticket hand-off"
        wait_log(s, text, START_TIMEOUT)
        session_page = wait_reports(s, f"session@{PANEL_HOST}", 1, START_TIMEOUT)[0]
        expected = (f"https://{PANEL_HOST}/api/sso/session?ticket=handoff-ticket-00001%2B%2F"
                    "&next=%2Fapp%2Fdravik-lab%3Fstandalone%3D1%26sv%3D1.0.0.2")
        self.assertEqual(session_page["href"], expected)
        self.assertEqual(backend.session_targets, [expected[len(f"https://{PANEL_HOST}"):]])
        # The page script keeps the start address; only the first load is the session page.
        self.assertEqual(session_page["panel_url"], BUILTIN_PANEL_ADDRESS)
        panel = wait_reports(s, f"loaded@{PANEL_HOST}", 1, START_TIMEOUT)[0]
        self.assertEqual(panel["href"], BUILTIN_PANEL_ADDRESS)
        self.assertEqual(panel["panel_url"], BUILTIN_PANEL_ADDRESS)
        self.assertIn("vx_session=1", panel["cookie"])

        self.assert_one_line(s, text)
        self.assertEqual(log_lines(s)[0].encode("utf-8"),
                         b"start: shared session \xe2\x86\x92 ticket hand-off")
        record = lookup_record(s)
        self.assertEqual((record["user_id"], record["refresh_token"]), ("user_7", ROTATED_TOKEN))
        self.assertFalse(os.path.exists(lock_path(s)))

        refresh, ticket = backend.requests()
        self.assertEqual((refresh["path"], ticket["path"]), ("/api/auth/refresh", "/api/sso/ticket"))
        self.assertEqual(ticket["body"], '{"panel":"qiro-desktop"}')
        self.assertIn(["Authorization", f"Bearer {ACCESS}"], ticket["headers"])
        self.assertIn(["User-Agent", "VexloDesktop-Signin/0.1.0"], refresh["headers"])


if __name__ == "__main__":
    unittest.main()
