"""The window commands and a few page commands, as the page sees them, under any desktop.

WindowCases runs in one program per class on the desktop its subclass names (DESKTOP, see
harness.Session): test_window_x11.py under Xvfb and openbox, test_window_wayland.py under weston's
headless backend. The window is read only through the shell's own getters, which work where no X
tool can look at a window. What a desktop cannot do is its subclass's switch:
  MANAGER       the session's child process that manages the windows (see Session.child_pid)
  HAS_KEYBOARD  a seat with a keyboard, so that a window can hold the focus (weston's headless
                backend has no input devices)
  PLACES_ITSELF the client places its windows (X): "size" ends centred; under Wayland the
                compositor places them and the shell answers that it cannot centre
"""

import os
import signal
import tempfile
import time

from e2e_driver import Driver

START_TIMEOUT = 90
# Big enough for the largest window the commands allow (7680 x 4320) and its frame.
SCREEN = (8000, 4600)
MAIN_TITLE = "Dravik Workbench"
DEFAULT_TITLE = "\u067e\u0646\u062c\u0631\u0647"
SETTLE = 15


class WindowCases:
    DESKTOP = None
    MANAGER = "openbox"
    HAS_KEYBOARD = True
    PLACES_ITSELF = True

    @classmethod
    def setUpClass(cls):
        cls._pages = tempfile.TemporaryDirectory(prefix="vexlo-window-pages-")
        cls.driver = Driver(cls._pages.name)
        try:
            cls.session = cls.driver.start_session(START_TIMEOUT, screen=SCREEN, desktop=cls.DESKTOP)
        except BaseException:
            cls._pages.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)
        cls._pages.cleanup()

    def setUp(self):
        self.page_of = {}
        # Every test starts from the main window as the program opens it: maximized.
        if not self.get("is_maximized"):
            self.assert_ok(self.ctl({"op": "maximize"}))
            self.settle(lambda: self.get("is_maximized"), "the main window maximized again")

    def tearDown(self):
        # Each window closes itself from its page (every label here is granted), whose page goes
        # with it, so its answer may never come: the window's disappearance is the answer.
        for label in self.get("get_all_windows"):
            if label != "main":
                self.driver.send(self.page_of[label], "vexlo_window_ctl", {"op": "close"})
        self.settle(lambda: self.get("get_all_windows") == ["main"], "only the main window left")

    def call(self, command, args=None, page="main", timeout=30):
        return self.driver.call(self.session, page, command, args, timeout=timeout)

    def ctl(self, args, page="main", timeout=30):
        return self.call("vexlo_window_ctl", args, page, timeout)

    def get(self, getter, label=None):
        """A getter of the shell's window API, for the main window or the window `label`."""
        answer = self.call(f"plugin:window|{getter}", {"label": label} if label else {})
        self.assertTrue(answer["ok"], (getter, label, answer))
        return answer["value"]

    def inner(self, label=None):
        size = self.get("inner_size", label)
        return (size["width"], size["height"])

    def settle(self, fn, what):
        return self.session.wait_until(fn, SETTLE, what)

    def assert_ok(self, answer):
        self.assertEqual(answer, {"ok": True, "value": None})

    def assert_inner(self, size, label=None):
        self.settle(lambda: self.inner(label) == size, f"an inner size of {size} (now {self.inner(label)})")

    def assert_plain(self, label=None):
        self.settle(lambda: not self.get("is_fullscreen", label) and not self.get("is_maximized", label),
                    "neither fullscreen nor maximized")

    def assert_centred(self, label=None):
        position, size = self.get("outer_position", label), self.get("outer_size", label)
        area = self.get("current_monitor", label)["workArea"]
        dx = position["x"] + size["width"] / 2 - (area["position"]["x"] + area["size"]["width"] / 2)
        dy = position["y"] + size["height"] / 2 - (area["position"]["y"] + area["size"]["height"] / 2)
        self.assertLessEqual(abs(dx), 4, (position, size, area))
        self.assertLessEqual(abs(dy), 4, (position, size, area))

    def open_window(self, page_id, **args):
        args.setdefault("url", Driver.url(page_id))
        self.page_of[args["label"]] = page_id
        self.assert_ok(self.call("vexlo_open_window", args, timeout=args.pop("timeout", 30)))

    def test_main_window_and_page_commands(self):
        self.assertTrue(self.get("is_visible"))
        self.assertEqual(self.get("title"), MAIN_TITLE)
        self.assertGreater(self.inner()[0], 1280)
        rows = [("plugin:app|name", "Vexlo-dravik-lab"), ("plugin:app|version", "1.0.0"),
                ("vexlo_app_ready", None), ("vexlo_gate_show", None), ("vexlo_gate_open", None)]
        for command, value in rows:
            with self.subTest(command=command):
                self.assertEqual(self.call(command), {"ok": True, "value": value})
        self.assertIsInstance(self.call("tts_available")["value"], bool)

    def test_size_after_fullscreen_leaves_both_states(self):
        # The main window is maximized from the start; fullscreen on top of that is the case where a
        # compositor remembers maximized and sizes the window itself.
        self.assert_ok(self.ctl({"op": "fullscreen"}))
        self.settle(lambda: self.get("is_fullscreen"), "fullscreen")
        self.assert_ok(self.ctl({"op": "size", "width": 640, "height": 480}))
        self.assert_plain()
        self.assert_inner((640, 480))
        if self.PLACES_ITSELF:
            self.assert_centred()
        # The main window holds its minimum.
        self.assert_ok(self.ctl({"op": "size", "width": 100, "height": 100}))
        self.assert_inner((480, 360))

    def test_size_table_in_a_window_without_minimum(self):
        self.open_window("sizer", label="private-sizer", title="sizer")
        self.session.wait_report("hello@sizer", START_TIMEOUT)
        ctl = lambda args: self.ctl(args, page="sizer")  # noqa: E731
        self.assert_ok(ctl({"op": "maximize"}))
        self.settle(lambda: self.get("is_maximized", "private-sizer"), "maximized")
        self.assert_ok(ctl({"op": "size"}))
        self.assert_plain("private-sizer")
        self.assert_inner((1280, 800), "private-sizer")
        rows = [({"width": 100, "height": 100}, (320, 240)),
                ({"width": 10000, "height": 10000}, (7680, 4320)),
                ({"width": 1000.4, "height": None}, (1000, 800))]
        for args, size in rows:
            with self.subTest(args=args):
                self.assert_ok(ctl(dict(args, op="size")))
                self.assert_inner(size, "private-sizer")
                if self.PLACES_ITSELF:
                    self.assert_centred("private-sizer")
        self.assert_ok(ctl({"op": "fullscreen"}))
        self.settle(lambda: self.get("is_fullscreen", "private-sizer"), "fullscreen")
        self.assert_ok(ctl({"op": "size", "width": 900, "height": 700}))
        self.assert_plain("private-sizer")
        self.assert_inner((900, 700), "private-sizer")

    def test_frames_keep_the_page_size(self):
        self.open_window("frames", label="private-frames", title="frames")
        self.session.wait_report("hello@frames", START_TIMEOUT)
        self.assert_ok(self.ctl({"op": "size", "width": 900, "height": 700}, page="frames"))
        self.assert_inner((900, 700), "private-frames")
        for op, decorated in (("frameless", False), ("framed", True)):
            with self.subTest(op=op):
                self.assert_ok(self.ctl({"op": op}, page="frames"))
                self.settle(lambda: self.get("is_decorated", "private-frames") == decorated, f"decorated {decorated}")
                self.assert_inner((900, 700), "private-frames")
                # Held, not only passed through: a late redraw of the title bar must not undo it.
                time.sleep(1.5)
                self.assertEqual(self.inner("private-frames"), (900, 700))

    def test_new_window_front_and_close(self):
        self.open_window("sized", label="vexlo-battle-sized", width=200)
        self.session.wait_report("hello@sized", START_TIMEOUT)
        self.assertEqual(self.get("title", "vexlo-battle-sized"), DEFAULT_TITLE)
        self.assert_inner((480, 800), "vexlo-battle-sized")
        self.assertFalse(self.get("is_maximized", "vexlo-battle-sized"))

        self.assert_ok(self.ctl({"op": "front"}))
        self.assertTrue(self.get("is_visible"))
        if self.HAS_KEYBOARD:
            self.settle(lambda: self.get("is_focused"), "the main window focused")

        self.driver.send("sized", "vexlo_window_ctl", {"op": "close"})
        self.settle(lambda: "vexlo-battle-sized" not in self.get("get_all_windows"), "the window closed")
        self.assertIsNone(self.session.proc.poll())

    def test_a_stalled_compositor_delays_the_window_but_no_answer(self):
        self.assert_ok(self.ctl({"op": "fullscreen"}))
        self.settle(lambda: self.get("is_fullscreen"), "fullscreen")
        manager = self.session.child_pid(self.MANAGER)
        os.kill(manager, signal.SIGSTOP)
        try:
            # Each answer comes while the compositor answers nothing.
            self.assert_ok(self.ctl({"op": "size", "width": 800, "height": 600}, timeout=10))
            self.assert_ok(self.ctl({"op": "front"}, timeout=10))
            self.open_window("late", label="private-late", title="late", width=700, height=500, timeout=10)
            self.assertTrue(self.get("is_fullscreen"), "the compositor decides when fullscreen ends")
        finally:
            os.kill(manager, signal.SIGCONT)
        # Once it answers again, the steps follow in its order.
        self.assert_plain()
        self.assert_inner((800, 600))
        self.session.wait_report("hello@late", START_TIMEOUT)
        self.assert_inner((700, 500), "private-late")
