"""Another program of the maker that follows the device-lock protocol to the letter and takes a
lock over the moment the protocol lets it: whenever device.lock is strictly older than 20 s, it
removes the file, creates its own, writes its own shared record and releases. It never takes a
lock that is free or fresh, so every takeover it makes is one of a lock it judged stale.

    with StaleLockPeer(session) as peer:
        ...
    peer.takeovers    monotonic times of its takeovers
    peer.oldest_age   the greatest age (s) it ever saw a lock file at
"""

import os
import threading
import time

from signin_support import lock_path, store_record

STALE_AFTER = 20.0
PEER_RECORD = ("peer_1", "peer-refresh-token-0001")


class StaleLockPeer:
    def __init__(self, session):
        self.session = session
        self.takeovers = []
        self.oldest_age = 0.0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(30)
        return False

    def _watch(self):
        path = lock_path(self.session)
        while not self._stop.wait(0.05):
            try:
                age = time.time() - os.stat(path).st_mtime
            except FileNotFoundError:
                continue
            self.oldest_age = max(self.oldest_age, age)
            if age > STALE_AFTER:
                self._take_over(path)

    def _take_over(self, path):
        try:
            os.remove(path)
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
        except (FileNotFoundError, FileExistsError):
            return
        with os.fdopen(fd, "w", encoding="ascii") as f:
            f.write(f"{os.getpid()}\n")
        self.takeovers.append(time.monotonic())
        try:
            store_record(self.session, *PEER_RECORD)
        finally:
            os.remove(path)
