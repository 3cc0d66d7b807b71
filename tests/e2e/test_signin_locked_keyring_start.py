"""Start-up and a page command with the session's login keyring left locked, in the real
program: the start decision's read meets the unlock prompt, which nobody answers; it is given up
after 30 s and counts as dismissed, so the window opens with the page's own sign-in, and while
the prompt waits under the device lock a peer never finds that lock stale. The page's share then
meets the prompt again when it stores, and is answered "no-vault" in the same bound."""

import os
import time
import unittest

from harness import PANEL_HOST, Session
from locked_keyring import keyring_answers, lock_keyring
from signin_support import (SIGNIN_PAGES, SigninBackend, lock_path, log_lines, page_url, store_record, wait_log,
                            wait_tagged)
from stale_lock_peer import StaleLockPeer

PROMPT_DEADLINE = 30.0
MAIN_TITLE = "Dravik Workbench"


class LockedKeyringStart(unittest.TestCase):
    def test_window_opens_and_the_lock_stays_live(self):
        s = Session(start=False, keyring=True, shared_signin=True, pages_dir=SIGNIN_PAGES)
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        backend = SigninBackend(s).__enter__()
        self.addCleanup(backend.__exit__, None, None, None)
        backend.set_routes({"POST /api/sso/client-session": {
            "json": {"user": {"id": "user_9"}, "token": "access-9", "refreshToken": "redeemed-refresh-0001"}}})
        store_record(s, "user_7", "stored-refresh-token-01")
        lock_keyring(s)

        with StaleLockPeer(s) as peer:
            started = time.monotonic()
            s.start(args=[page_url(**{"as": "a", "calls": "share"})])
            wait_log(s, "start: own sign-in (no-vault)", timeout=PROMPT_DEADLINE + 60)
            decided = time.monotonic() - started
            s.wait_window(title=MAIN_TITLE, timeout=60)
            got = wait_tagged(s, f"calls@{PANEL_HOST}", "a", timeout=PROMPT_DEADLINE + 60)["results"]
            shared = time.monotonic() - started
        self.assertGreaterEqual(decided, PROMPT_DEADLINE - 1)
        self.assertLess(decided, PROMPT_DEADLINE + 15)
        self.assertEqual(got["share"], {"ok": False, "error": "no-vault"})
        self.assertGreaterEqual(shared - decided, PROMPT_DEADLINE - 1)
        self.assertEqual(log_lines(s), ["start: own sign-in (no-vault)", "adopt: no-vault"])
        self.assertEqual(peer.takeovers, [], "the peer took the lock from a live holder")
        self.assertLess(peer.oldest_age, 10.0)
        self.assertFalse(os.path.exists(lock_path(s)))
        # Nothing was refreshed at start-up; the ticket was redeemed before the store was refused.
        self.assertEqual([r["path"] for r in backend.requests()], ["/api/sso/client-session"])
        self.assertTrue(keyring_answers(s))


if __name__ == "__main__":
    unittest.main()
