"""Centring after "size" while the window manager is slow to answer: stopped for a moment with
SIGSTOP, or stopped and resumed in quick turns the way a loaded machine schedules it. Meanwhile
the program must keep answering the commands of its other windows, and once the window manager
catches up the window must have the size and, when the window manager answered within a few
seconds, be centred."""

import contextlib
import os
import signal
import tempfile
import threading
import time
import unittest

from e2e_driver import Driver

START_TIMEOUT = 90
SCREEN = (1920, 1080)
# A page polls for its next step about once a second; a main loop that is free answers well
# within this.
PROBE_LIMIT = 6


def frame_extents(s, wid):
    out = s.run(["xprop", "-id", str(wid), "-notype", "_NET_FRAME_EXTENTS"], check=False)
    _, sep, value = out.partition(" = ")
    return tuple(int(v) for v in value.split(",")) if sep else (0, 0, 0, 0)


class SlowWindowManager(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._pages = tempfile.TemporaryDirectory(prefix="vexlo-centring-pages-")
        cls.driver = Driver(cls._pages.name)
        cls.session = cls.driver.start_session(START_TIMEOUT, screen=SCREEN)
        answer = cls.driver.call(cls.session, "main", "vexlo_open_window",
                                 {"url": Driver.url("sizer"), "label": "private-sizer", "title": "sizer"})
        assert answer == {"ok": True, "value": None}, answer
        cls.session.wait_report("hello@sizer", START_TIMEOUT)
        cls.wid = cls.session.wait_window(title="sizer")
        cls.wm = cls.session.child_pid("openbox")

    @classmethod
    def tearDownClass(cls):
        os.kill(cls.wm, signal.SIGCONT)
        cls.session.__exit__(None, None, None)
        cls._pages.cleanup()

    def setUp(self):
        # Every test starts from a plain window, whatever an earlier one left.
        self.ctl({"op": "size", "width": 800, "height": 600})
        self.wait_size(800, 600)

    def tearDown(self):
        os.kill(self.wm, signal.SIGCONT)

    def ctl(self, args):
        answer = self.driver.call(self.session, "sizer", "vexlo_window_ctl", args)
        self.assertEqual(answer, {"ok": True, "value": None}, args)

    def assert_main_answers(self):
        """A command of the other window is answered promptly: the main loop is not held."""
        started = time.monotonic()
        answer = self.driver.call(self.session, "main", "vexlo_window_ctl", {"op": "probe"}, timeout=30)
        elapsed = time.monotonic() - started
        self.assertEqual(answer, {"ok": False, "error": "vexlo_window_ctl: unknown op"})
        self.assertLess(elapsed, PROBE_LIMIT)

    def maximized_then_fullscreen(self):
        s = self.session
        self.ctl({"op": "maximize"})
        s.wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in s.window_state(self.wid), 15, "maximized")
        self.ctl({"op": "fullscreen"})
        s.wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in s.window_state(self.wid), 15, "fullscreen")

    def wait_size(self, width, height):
        s = self.session

        def sized():
            state = s.window_state(self.wid)
            if "_NET_WM_STATE_FULLSCREEN" in state or "_NET_WM_STATE_MAXIMIZED_VERT" in state:
                return None
            geometry = s.geometry(self.wid)
            return geometry if geometry[2:] == (width, height) else None

        return s.wait_until(sized, 20, f"a plain window of {width}x{height} (now {s.geometry(self.wid)})")

    def assert_centred(self, width, height):
        s = self.session

        def centred():
            x, y, w, h = self.wait_size(width, height)
            left, right, top, bottom = frame_extents(s, self.wid)
            dx = x - left + (w + left + right) / 2 - SCREEN[0] / 2
            dy = y - top + (h + top + bottom) / 2 - SCREEN[1] / 2
            return (dx, dy) if abs(dx) <= 4 and abs(dy) <= 4 else None

        s.wait_until(centred, 20, f"the {width}x{height} window centred (now {s.geometry(self.wid)})")

    @contextlib.contextmanager
    def stuttering(self):
        """Stops and resumes the window manager every few milliseconds until the block ends."""
        done = threading.Event()

        def run():
            while not done.is_set():
                os.kill(self.wm, signal.SIGSTOP)
                time.sleep(0.03)
                os.kill(self.wm, signal.SIGCONT)
                time.sleep(0.01)

        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        try:
            yield
        finally:
            done.set()
            thread.join()
            os.kill(self.wm, signal.SIGCONT)

    def test_size_with_the_window_manager_stopped_for_a_moment(self):
        for pause, (width, height) in [(0.3, (900, 700)), (1.5, (1000, 640)), (3.0, (820, 600))]:
            with self.subTest(pause=pause):
                self.maximized_then_fullscreen()
                os.kill(self.wm, signal.SIGSTOP)
                self.ctl({"op": "size", "width": width, "height": height})
                self.assert_main_answers()
                time.sleep(pause)
                os.kill(self.wm, signal.SIGCONT)
                self.assert_centred(width, height)
                self.assert_main_answers()

    def test_size_with_the_window_manager_stopped_past_the_wait(self):
        # Longer than the program waits for a frame it can measure: the window still gets its
        # size, and nothing keeps the main loop busy in the meantime or after.
        self.maximized_then_fullscreen()
        os.kill(self.wm, signal.SIGSTOP)
        self.ctl({"op": "size", "width": 700, "height": 500})
        time.sleep(7)
        self.assert_main_answers()
        os.kill(self.wm, signal.SIGCONT)
        self.wait_size(700, 500)
        self.assert_main_answers()

    def test_size_while_the_window_manager_stutters(self):
        for width, height in [(900, 700), (640, 480), (1280, 800)]:
            with self.subTest(size=(width, height)):
                with self.stuttering():
                    self.maximized_then_fullscreen()
                    self.ctl({"op": "size", "width": width, "height": height})
                    self.assert_main_answers()
                    time.sleep(2)
                    self.assert_main_answers()
                self.assert_centred(width, height)


if __name__ == "__main__":
    unittest.main()
