"""The sign-in page commands as the panel fixture calls them in the real program, with the real
Secret Service and the sign-in fixture server: mint and share write the shared record, state
reads it, forget deletes it and writes the sign-out stamp even when the logout request fails,
forget-here also clears the window's website data and shows the panel address; every other
caller (the same page in a vexlo-battle window, a page of another host) gets "no"; and with the
switch off nothing of the shared sign-in is touched."""

import json
import os
import time
import unittest

from harness import BUILTIN_PANEL_ADDRESS, PANEL_HOST, Session
from signin_support import (SIGNIN_PAGES, SigninBackend, lock_path, log_lines, lookup_record, now_ms, page_url,
                            read_stamp, store_record, wait_log, wait_tagged, write_stamp)

START_TIMEOUT = 90
SECOND_HOST = "www.vexlo.test"
MAIN_TITLE = "Dravik Workbench"
ELSEWHERE = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"
ROUTES = {
    "POST /api/sso/ticket": {"json": {"ticket": "minted-ticket-000001"}},
    "POST /api/sso/client-session": [
        {"json": {"user": {"id": "user_9"}, "token": "access-9", "refreshToken": "redeemed-refresh-0001"}},
        {"json": {"user": {"id": "user_10"}, "token": "access-10", "refreshToken": "redeemed-refresh-0002"}},
        {"json": {"user": {"id": "user_11"}, "token": "access-11", "refreshToken": "redeemed-refresh-0003"}},
    ],
    # Sign-out goes on whatever the server says to the logout.
    "POST /api/auth/logout": {"status": 500},
    "POST /api/auth/refresh": {"status": 500},
}
SECRETS = ("page-access-token-1", "minted-ticket-000001", "handed-ticket-0001", "redeemed-refresh-000",
           "access-9", "access-10", "access-11", "stored-refresh-token-01")
REFUSED_CALLS = "mint,share,state,forget,forget_here"
NO = {"ok": False, "error": "no"}


def compact(value):
    return json.dumps(value, separators=(",", ":"))


class SigninSession(unittest.TestCase):
    def open(self, start, *, shared_signin=True, record=None):
        s = Session(start=False, keyring=True, shared_signin=shared_signin, pages_dir=SIGNIN_PAGES)
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        backend = SigninBackend(s).__enter__()
        self.addCleanup(backend.__exit__, None, None, None)
        backend.set_routes(ROUTES)
        if record:
            store_record(s, *record)
        s.start(args=[start])
        return s, backend

    def assert_no_secret_logged(self, s):
        stderr = s.stderr_text()
        for secret in SECRETS:
            self.assertNotIn(secret, stderr)

    def assert_not_triggered(self, s, log_before):
        """Neither the watcher (two of its intervals) nor the focus handler reacts."""
        time.sleep(3.5)
        main = s.wait_window(title=MAIN_TITLE)
        s.activate(main)
        time.sleep(1.0)
        self.assertNotIn(ELSEWHERE, log_lines(s))
        self.assertEqual(log_lines(s), log_before)


class OwnPageCommands(SigninSession):
    def test_mint_share_refusals_and_forget_here(self):
        f = page_url(**{"as": "f", "cookie": "c2", "calls": "mint,forget_here"})
        d = page_url(SECOND_HOST, **{"as": "second", "calls": REFUSED_CALLS, "gate": "d", "next": f})
        battle = page_url(**{"as": "battle", "calls": REFUSED_CALLS})
        c = page_url(**{"as": "c", "calls": "open_battle", "battle": battle, "gate": "c", "next": d})
        b = page_url(**{"as": "b", "calls": "share_blank,share,state", "gate": "b", "next": c})
        a = page_url(**{"as": "a", "cookie": "c1", "calls": "state,mint_blank,mint_missing,mint_number,mint,state",
                        "gate": "a", "next": b})
        s, backend = self.open(a)
        calls = f"calls@{PANEL_HOST}"

        # Mint: the page's access token becomes a ticket, the ticket a session, the session the record.
        got = wait_tagged(s, calls, "a", timeout=START_TIMEOUT)["results"]
        self.assertEqual(got["state"], {"ok": True, "value": {"signed_in": False}})
        self.assertEqual(got["mint_blank"], {"ok": False, "error": "bad-token"})
        self.assertEqual(got["mint_missing"],
                         {"ok": False, "error": "command vexlo_signin_mint missing required key access"})
        self.assertFalse(got["mint_number"]["ok"])
        self.assertTrue(got["mint_number"]["error"].startswith("invalid args `access` for command `vexlo_signin_mint`"),
                        got["mint_number"])
        self.assertEqual(got["mint"], {"ok": True, "value": True})
        self.assertEqual(got["state_2"], {"ok": True, "value": {"signed_in": True}})
        record = lookup_record(s)
        self.assertEqual((record["v"], record["user_id"], record["refresh_token"]), (1, "user_9", "redeemed-refresh-0001"))
        ticket, = backend.requests("/api/sso/ticket")
        self.assertIn(["Authorization", "Bearer page-access-token-1"], ticket["headers"])
        self.assertEqual(ticket["body"], compact({"panel": "qiro-desktop"}))
        redeem, = backend.requests("/api/sso/client-session")
        self.assertEqual(redeem["body"], compact({"ticket": "minted-ticket-000001"}))
        self.assertEqual(log_lines(s), ["start: own sign-in (no-record)", "mint: bad-token",
                                        "mint: shared record written"])
        self.assertFalse(os.path.exists(lock_path(s)))
        backend.open_gate("a")

        # Share: a handed-over ticket is redeemed and replaces the record.
        got = wait_tagged(s, calls, "b", timeout=START_TIMEOUT)["results"]
        self.assertEqual(got["share_blank"], {"ok": False, "error": "bad-ticket"})
        self.assertEqual(got["share"], {"ok": True, "value": True})
        self.assertEqual(got["state"], {"ok": True, "value": {"signed_in": True}})
        record = lookup_record(s)
        self.assertEqual((record["user_id"], record["refresh_token"]), ("user_10", "redeemed-refresh-0002"))
        self.assertEqual(backend.requests("/api/sso/client-session")[1]["body"], compact({"ticket": "handed-ticket-0001"}))
        self.assertEqual(log_lines(s)[3:], ["adopt: bad-ticket", "adopt: shared record written"])
        requests_before = len(backend.requests())
        log_before = log_lines(s)
        backend.open_gate("b")

        # The same page in a vexlo-battle window is not the application's own page.
        got = wait_tagged(s, calls, "c", timeout=START_TIMEOUT)["results"]
        self.assertEqual(got["open_battle"], {"ok": True, "value": None})
        refused = wait_tagged(s, calls, "battle", timeout=START_TIMEOUT)["results"]
        self.assertEqual(refused, {key: NO for key in REFUSED_CALLS.split(",")})
        backend.open_gate("c")

        # Nor is a page of another host of the maker in window `main`.
        refused = wait_tagged(s, f"calls@{SECOND_HOST}", "second", timeout=START_TIMEOUT)["results"]
        self.assertEqual(refused, {key: NO for key in REFUSED_CALLS.split(",")})
        self.assertEqual(len(backend.requests()), requests_before)
        self.assertEqual(lookup_record(s)["user_id"], "user_10")
        self.assertEqual(log_lines(s), log_before)
        backend.open_gate("d")

        # Forget-here: signed out everywhere, then this window's website data goes and the panel
        # address is shown.
        before = wait_tagged(s, f"loaded@{PANEL_HOST}", "f", timeout=START_TIMEOUT)
        self.assertIn("vx_probe=c1", before["cookie"])
        self.assertEqual(before["stored"], "c1")
        after = wait_tagged(s, f"loaded@{PANEL_HOST}", None, timeout=START_TIMEOUT)
        self.assertEqual(after["href"], BUILTIN_PANEL_ADDRESS)
        self.assertEqual(after["cookie"], "")
        self.assertIsNone(after["stored"])
        self.assertIsNone(lookup_record(s))
        self.assertRegex(read_stamp(s) or "", r"^[0-9]+\n$")
        logout, = backend.requests("/api/auth/logout")
        self.assertEqual(logout["body"], compact({"everywhere": True, "refreshToken": "redeemed-refresh-0003"}))
        self.assertEqual(log_lines(s)[len(log_before):],
                         ["mint: shared record written", "forget: record removed",
                          "forget: this app clears its cookies now"])
        # The stamp that this program's own forget-here wrote is not a sign-out elsewhere.
        self.assert_not_triggered(s, log_lines(s))
        self.assertEqual(len([r for r in s.reports(f"loaded@{PANEL_HOST}") if r.get("tag") is None]), 1)
        self.assert_no_secret_logged(s)

    def test_forget_writes_the_stamp_even_when_the_logout_fails(self):
        # The start address is the wall: it lets the test in once, then forgets. A plain forget
        # leaves this window's session to the watcher, which then shows the wall.
        forget = page_url(**{"as": "e", "calls": "forget,state,forget"})
        wall = page_url(**{"as": "wall", "cookie": "w1", "gate": "go", "next": forget})
        s, backend = self.open(wall, record=("user_7", "stored-refresh-token-01"))
        wait_tagged(s, f"loaded@{PANEL_HOST}", "wall", timeout=START_TIMEOUT)
        self.assertEqual(log_lines(s), ["start: own sign-in (offline)"])
        before = now_ms()
        backend.open_gate("go")

        got = wait_tagged(s, f"calls@{PANEL_HOST}", "e", timeout=START_TIMEOUT)["results"]
        self.assertEqual(got["forget"], {"ok": True, "value": True})
        self.assertEqual(got["state"], {"ok": True, "value": {"signed_in": False}})
        self.assertEqual(got["forget_2"], {"ok": True, "value": False})
        self.assertIsNone(lookup_record(s))
        stamp = read_stamp(s)
        self.assertRegex(stamp or "", r"^[0-9]+\n$")
        self.assertGreaterEqual(int(stamp), before)
        logout, = backend.requests("/api/auth/logout")
        self.assertEqual(logout["body"], compact({"everywhere": True, "refreshToken": "stored-refresh-token-01"}))
        wait_log(s, ELSEWHERE, 10)
        self.assertEqual(log_lines(s), ["start: own sign-in (offline)", "forget: record removed", "forget: no record",
                                        ELSEWHERE])
        again = wait_tagged(s, f"loaded@{PANEL_HOST}", "wall", count=2, timeout=30)
        self.assertEqual(again["href"], wall)
        self.assertEqual(again["cookie"], "")
        self.assert_no_secret_logged(s)


class SwitchOff(SigninSession):
    def test_nothing_of_the_shared_sign_in_is_touched(self):
        here = page_url(**{"as": "off-here", "calls": "forget_here"})
        start = page_url(**{"as": "off", "cookie": "o1", "calls": "mint,share,state,forget", "next": here})
        s, backend = self.open(start, shared_signin=False, record=("user_7", "stored-refresh-token-01"))
        results = wait_tagged(s, f"calls@{PANEL_HOST}", "off", timeout=START_TIMEOUT)["results"]
        for key in ("mint", "share", "forget"):
            self.assertEqual(results[key], {"ok": True, "value": False}, key)
        # A record is there, but with the switch off the page is told there is none.
        self.assertEqual(results["state"], {"ok": True, "value": {"signed_in": False}})
        # Forget-here still clears this window and shows the panel address.
        self.assertIn("vx_probe=o1", wait_tagged(s, f"loaded@{PANEL_HOST}", "off-here")["cookie"])
        got = wait_tagged(s, f"loaded@{PANEL_HOST}", None, timeout=START_TIMEOUT)
        self.assertEqual(got["href"], BUILTIN_PANEL_ADDRESS)
        self.assertEqual(got["cookie"], "")
        self.assertIsNone(got["stored"])
        self.assertEqual(lookup_record(s)["refresh_token"], "stored-refresh-token-01")
        self.assertEqual(backend.requests(), [])
        self.assertIsNone(read_stamp(s))
        self.assertEqual(log_lines(s), ["start: off", "forget: this app clears its cookies now"])

        # No watcher and no focus handler: a sign-out elsewhere changes nothing here.
        write_stamp(s, f"{now_ms()}\n")
        self.assert_not_triggered(s, log_lines(s))
        self.assertEqual(len(s.reports(f"loaded@{PANEL_HOST}")), 3)


if __name__ == "__main__":
    unittest.main()
