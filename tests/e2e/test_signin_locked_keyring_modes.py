"""The command-line modes with the session's login keyring left locked, in the real program: the
unlock prompt is kept, but one that nobody answers is given up after 30 s and counts as
dismissed, so each mode still answers its one line; the keyring daemon is left running (a
Dismiss would make it abort), a prompt answered late still unlocks, and while the sign-out waits
under the device lock a peer never finds that lock stale."""

import os
import threading
import time
import unittest

from harness import Session
from locked_keyring import answer_prompt, keyring_answers, lock_keyring, prompts
from signin_support import SIGNIN_PAGES, SigninBackend, lock_path, read_stamp, run_mode, store_record
from stale_lock_peer import StaleLockPeer

PROMPT_DEADLINE = 30.0


class LockedKeyringModes(unittest.TestCase):
    def setUp(self):
        self.s = Session(start=False, keyring=True, pages_dir=SIGNIN_PAGES)
        self.s.__enter__()
        self.addCleanup(self.s.__exit__, None, None, None)
        self.backend = SigninBackend(self.s).__enter__()
        self.addCleanup(self.backend.__exit__, None, None, None)
        self.backend.set_routes({"POST /api/auth/logout": {"status": 204}})
        store_record(self.s, "user_7", "stored-refresh-token-01")
        lock_keyring(self.s)

    def timed(self, args):
        started = time.monotonic()
        done = run_mode(self.s, args, timeout=120)
        return time.monotonic() - started, (done.returncode, done.stdout.decode(), done.stderr.decode())

    def assert_prompt_given_up(self, elapsed):
        self.assertGreaterEqual(elapsed, PROMPT_DEADLINE - 1)
        self.assertLess(elapsed, PROMPT_DEADLINE + 15)
        self.assertTrue(keyring_answers(self.s), "the keyring daemon did not survive the prompt's end")

    def test_unanswered_prompt_is_given_up(self):
        elapsed, answer = self.timed(["--vexlo-signin-state"])
        self.assertEqual(answer, (0, "shared sign-in: signed out\n", ""))
        self.assert_prompt_given_up(elapsed)

        with StaleLockPeer(self.s) as peer:
            elapsed, answer = self.timed(["--vexlo-signout"])
        self.assertEqual(answer, (2, "", "shared sign-in: sign-out failed (no-vault)\n"))
        self.assert_prompt_given_up(elapsed)
        self.assertEqual(peer.takeovers, [], "the peer took the lock from a live holder")
        self.assertLess(peer.oldest_age, 10.0)
        self.assertFalse(os.path.exists(lock_path(self.s)))
        self.assertIsNone(read_stamp(self.s))
        self.assertEqual(self.backend.requests(), [])

        # The prompt that was given up may still be on screen; answered late, it still unlocks,
        # and the record that the failed sign-out left in place reads at once.
        self.assertTrue(prompts(self.s))
        answer_prompt(self.s)
        self.s.wait_until(lambda: not prompts(self.s), 30, "the answered prompt to close")
        elapsed, answer = self.timed(["--vexlo-signin-state"])
        self.assertEqual(answer, (0, "shared sign-in: signed in\n", ""))
        self.assertLess(elapsed, 10)

    def test_answered_prompt_unlocks(self):
        # The prompt is the user's way in: answered, the mode reads the record at once.
        typing = threading.Thread(target=answer_prompt, args=(self.s,))
        typing.start()
        elapsed, answer = self.timed(["--vexlo-signin-state"])
        typing.join(30)
        self.assertEqual(answer, (0, "shared sign-in: signed in\n", ""))
        self.assertLess(elapsed, 20)


if __name__ == "__main__":
    unittest.main()
