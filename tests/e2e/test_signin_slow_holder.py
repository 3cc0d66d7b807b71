"""A holder of the device lock that is slower than the 20 s stale age, in the real program with
the real Secret Service, against a peer that takes a lock over the moment it may
(stale_lock_peer.py) and a sign-in server that answers slowly: the program keeps its lock live
for as long as it works, so the peer never gets it from a live holder, and a holder whose lock
was taken over anyway writes and deletes nothing."""

import json
import os
import time
import unittest

from harness import PANEL_HOST, Session
from signin_support import SIGNIN_PAGES, lock_path, lookup_record, page_url, store_record, wait_log, wait_tagged
from stale_lock_peer import PEER_RECORD, StaleLockPeer

START_TIMEOUT = 120
STORED_TOKEN = "stored-refresh-token-01"


class _Streamed(Exception):
    """The reply was written by hand: ending the handler here keeps the fixture server from
    answering a second time (its error hook drops this quietly and closes the connection)."""


def slow_reply(status, value, head_s, body_s=0.0):
    """A handler that answers after `head_s` with its head and half of the body, and sends the
    rest `body_s` later: the program's head and body deadlines (8 s each) both hold."""
    body = json.dumps(value).encode()

    def handler(h):
        length = int(h.headers.get("Content-Length") or 0)
        if length:
            h.rfile.read(length)
        time.sleep(head_s)
        h.send_response(status)
        h.send_header("Content-Type", "application/json")
        h.send_header("Content-Length", str(len(body)))
        h.send_header("Connection", "close")
        h.end_headers()
        h.wfile.write(body[: len(body) // 2])
        h.wfile.flush()
        time.sleep(body_s)
        h.wfile.write(body[len(body) // 2:])
        h.wfile.flush()
        h.close_connection = True
        raise _Streamed()

    return handler


class SlowHolder(unittest.TestCase):
    def session(self, routes, record=True):
        s = Session(start=False, keyring=True, shared_signin=True, pages_dir=SIGNIN_PAGES)
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        for path, handler in routes.items():
            s.server.add_handler("POST", path, handler)
        if record:
            store_record(s, "user_7", STORED_TOKEN)
        return s

    def assert_peer_never_took_over(self, peer):
        self.assertEqual(peer.takeovers, [], "the peer took the lock from a live holder")
        self.assertLess(peer.oldest_age, 10.0, "a held lock was left to age")

    def test_start_decision_slower_than_the_stale_age(self):
        # 7 s + 7 s for the refresh, then a refusal of the ticket after 7.5 s: about 22 s under the lock.
        s = self.session({
            "/api/auth/refresh": slow_reply(200, {"token": "access-1", "refreshToken": "rotated-refresh-token-0001"},
                                            7.0, 7.0),
            "/api/sso/ticket": slow_reply(401, {"error": "expired"}, 7.5),
        })
        with StaleLockPeer(s) as peer:
            started = time.monotonic()
            s.start(args=[f"https://{PANEL_HOST}/app/dravik-lab?as=start"])
            wait_log(s, "start: own sign-in (refused)", timeout=START_TIMEOUT)
            held = time.monotonic() - started
        self.assertGreater(held, 21.0)
        self.assert_peer_never_took_over(peer)
        # Refused while the lock was still its own: the program's rotated record goes.
        self.assertIsNone(lookup_record(s))
        self.assertFalse(os.path.exists(lock_path(s)))

    def test_mint_job_slower_than_the_stale_age(self):
        # 7 s + 7 s for the ticket, 7 s for the session: about 21 s under the lock.
        s = self.session({
            "/api/sso/ticket": slow_reply(200, {"ticket": "minted-ticket-000001"}, 7.0, 7.0),
            "/api/sso/client-session": slow_reply(
                200, {"user": {"id": "user_9"}, "token": "access-9", "refreshToken": "redeemed-refresh-0001"}, 7.0),
        }, record=False)
        with StaleLockPeer(s) as peer:
            s.start(args=[page_url(**{"as": "a", "calls": "mint"})])
            wait_log(s, "start: own sign-in (no-record)", timeout=START_TIMEOUT)
            got = wait_tagged(s, f"calls@{PANEL_HOST}", "a", timeout=START_TIMEOUT)["results"]
        self.assertEqual(got["mint"], {"ok": True, "value": True})
        self.assert_peer_never_took_over(peer)
        record = lookup_record(s)
        self.assertEqual((record["user_id"], record["refresh_token"]), ("user_9", "redeemed-refresh-0001"))
        self.assertFalse(os.path.exists(lock_path(s)))

    def test_holder_that_lost_its_lock_deletes_nothing(self):
        # A peer whose clock runs ahead judges the lock stale early and takes it over while the
        # refresh is under way; the refusal that follows must not delete the peer's new sign-in.
        s = self.session({"/api/auth/refresh": slow_reply(401, {"error": "expired"}, 4.0)})
        path = lock_path(s)
        s.start(args=[f"https://{PANEL_HOST}/app/dravik-lab?as=start"])
        s.wait_until(lambda: os.path.exists(path), 60, "the program's device.lock")
        time.sleep(0.5)
        os.remove(path)
        with open(path, "x", encoding="ascii") as f:
            f.write(f"{os.getpid()}\n")
        store_record(s, *PEER_RECORD)
        wait_log(s, "start: own sign-in (busy)", timeout=START_TIMEOUT)
        record = lookup_record(s)
        self.assertEqual((record["user_id"], record["refresh_token"]), PEER_RECORD)
        with open(path, encoding="ascii") as f:
            self.assertEqual(f.read(), f"{os.getpid()}\n", "the late release removed the new holder's lock")
        os.remove(path)


if __name__ == "__main__":
    unittest.main()
