"""Window commands in the real program under Xvfb and openbox: vexlo_window_ctl on the calling
page's own window, as the window manager sees it, and vexlo_open_window with its labels, titles,
sizes and the access check that follows a window's label."""

import os
import tempfile
import unittest


from e2e_driver import Driver
from harness import BUILTIN_PANEL_ADDRESS

START_TIMEOUT = 90
# Big enough for the largest window the commands allow (7680 x 4320) and its frame.
SCREEN = (8000, 4600)
DEFAULT_TITLE = "\u067e\u0646\u062c\u0631\u0647"
MAIN_TITLE = "Dravik Workbench"


def frame_extents(s, wid):
    """_NET_FRAME_EXTENTS (left, right, top, bottom) that openbox sets on the client window."""
    out = s.run(["xprop", "-id", str(wid), "-notype", "_NET_FRAME_EXTENTS"], check=False)
    _, sep, value = out.partition(" = ")
    if not sep:
        return None
    return tuple(int(v) for v in value.split(","))


def active_window(s):
    out = s.run(["xprop", "-root", "-notype", "_NET_ACTIVE_WINDOW"], check=False)
    _, _, value = out.partition("# ")
    try:
        return int(value.split(",")[0].strip(), 16)
    except ValueError:
        return None


def program_windows(s):
    out = s.run(["xdotool", "search", "--onlyvisible", "--pid", str(s.proc.pid)], check=False)
    return [int(w) for w in out.split()]


def windows_titled(s, title):
    return s.windows(title)


class WindowSession(unittest.TestCase):
    """One program for the whole class: each test drives its own windows."""

    @classmethod
    def setUpClass(cls):
        cls._pages = tempfile.TemporaryDirectory(prefix="vexlo-window-pages-")
        cls.driver = Driver(cls._pages.name)
        cls.session = cls.driver.start_session(START_TIMEOUT, screen=SCREEN)
        cls.main = cls.session.wait_window(title=MAIN_TITLE)

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)
        cls._pages.cleanup()

    def tearDown(self):
        # Close what the test opened, as the close button would (a page in a window whose label
        # is not granted could not close it), so that later tests find neither its labels nor its
        # pages.
        s = self.session
        for wid in program_windows(s):
            if wid != self.main:
                s.close_window(wid)
        s.wait_until(lambda: program_windows(s) == [self.main], 15, "only the main window left")

    def call(self, command, args=None, page="main"):
        return self.driver.call(self.session, page, command, args)

    def ctl(self, args, page="main"):
        return self.call("vexlo_window_ctl", args, page)

    def open_window(self, page_id, **args):
        args.setdefault("url", Driver.url(page_id))
        return self.call("vexlo_open_window", args)

    def assert_ok(self, answer):
        self.assertEqual(answer, {"ok": True, "value": None})

    def assert_centred_size(self, wid, width, height):
        s = self.session

        def settled():
            x, y, w, h = s.geometry(wid)
            if (w, h) != (width, height):
                return None
            return (x, y, w, h)

        x, y, w, h = s.wait_until(settled, 15, f"an inner size of {width}x{height} (now {s.geometry(wid)})")
        extents = frame_extents(s, wid) or (0, 0, 0, 0)
        left, right, top, bottom = extents
        # The frame, not only the inner area, is what the window manager centres; allow a few
        # pixels for rounding of odd sizes.
        frame_x, frame_y = x - left, y - top
        frame_w, frame_h = w + left + right, h + top + bottom
        self.assertLessEqual(abs(frame_x + frame_w / 2 - SCREEN[0] / 2), 4, (x, y, w, h, extents))
        self.assertLessEqual(abs(frame_y + frame_h / 2 - SCREEN[1] / 2), 4, (x, y, w, h, extents))

    def test_size_table_leaving_maximized_and_fullscreen(self):
        s = self.session
        # A window of its own: the main window has a minimum size of 480 x 360.
        self.assert_ok(self.open_window("sizer", label="private-sizer", title="sizer"))
        s.wait_report("hello@sizer", START_TIMEOUT)
        wid = s.wait_window(title="sizer")
        ctl = lambda args: self.ctl(args, page="sizer")  # noqa: E731

        self.assert_ok(ctl({"op": "maximize"}))
        s.wait_until(lambda: {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= s.window_state(wid),
                     15, "maximized")
        self.assert_ok(ctl({"op": "size"}))
        s.wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" not in s.window_state(wid), 15, "unmaximized")
        self.assert_centred_size(wid, 1280, 800)

        rows = [({"width": 100, "height": 100}, (320, 240)),
                ({"width": 10000, "height": 10000}, (7680, 4320)),
                ({"width": 1000.4, "height": None}, (1000, 800)),
                ({"width": 640, "height": 480}, (640, 480))]
        for args, (width, height) in rows:
            with self.subTest(args=args):
                self.assert_ok(ctl(dict(args, op="size")))
                self.assert_centred_size(wid, width, height)

        self.assert_ok(ctl({"op": "fullscreen"}))
        s.wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in s.window_state(wid), 15, "fullscreen")
        self.assert_ok(ctl({"op": "size", "width": 900, "height": 700}))
        s.wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" not in s.window_state(wid), 15, "fullscreen left")
        self.assert_centred_size(wid, 900, 700)
        s.screenshot("window-ctl-size-900x700")

    def test_size_of_the_main_window_keeps_its_minimum(self):
        s = self.session
        self.assertTrue({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= s.window_state(self.main))
        self.assert_ok(self.ctl({"op": "size", "width": 100, "height": 100}))
        s.wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" not in s.window_state(self.main), 15, "unmaximized")
        self.assert_centred_size(self.main, 480, 360)
        self.assert_ok(self.ctl({"op": "maximize"}))
        s.wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in s.window_state(self.main), 15, "maximized again")

    def test_argument_and_op_errors(self):
        self.assertEqual(self.ctl({"op": "SIZE"}), {"ok": False, "error": "vexlo_window_ctl: unknown op"})
        self.assertEqual(self.ctl({"op": "Close"}), {"ok": False, "error": "vexlo_window_ctl: unknown op"})
        self.assertEqual(self.ctl({"op": ""}), {"ok": False, "error": "vexlo_window_ctl: unknown op"})
        answer = self.ctl({"op": "close", "width": "wide"})
        self.assertFalse(answer["ok"])
        self.assertTrue(answer["error"].startswith("invalid args `width` for command `vexlo_window_ctl`: "), answer)
        self.assertEqual(self.ctl({}), {"ok": False, "error": "command vexlo_window_ctl missing required key op"})
        self.assertIsNone(self.session.proc.poll())
        self.assertEqual(windows_titled(self.session, MAIN_TITLE), [self.main])

    def test_framed_and_frameless_on_the_x_window(self):
        s = self.session
        self.assert_ok(self.open_window("frames", label="private-frames", title="frames"))
        s.wait_report("hello@frames", START_TIMEOUT)
        wid = s.wait_window(title="frames")
        s.wait_until(lambda: any(frame_extents(s, wid) or ()), 15, "a frame at first")

        self.assert_ok(self.ctl({"op": "frameless"}, page="frames"))
        s.wait_until(lambda: frame_extents(s, wid) == (0, 0, 0, 0), 15, "no frame")
        hints = s.run(["xprop", "-id", str(wid), "-notype", "_MOTIF_WM_HINTS"], check=False)
        self.assertIn("_MOTIF_WM_HINTS", hints)

        self.assert_ok(self.ctl({"op": "framed"}, page="frames"))
        s.wait_until(lambda: frame_extents(s, wid) not in (None, (0, 0, 0, 0)), 15, "the frame back")

    def test_front_brings_back_an_iconified_window_and_focuses_it(self):
        s = self.session
        self.assert_ok(self.open_window("front", label="private-front", title="front"))
        s.wait_report("hello@front", START_TIMEOUT)
        wid = s.wait_window(title="front")
        s.run(["xdotool", "windowminimize", str(wid)])
        s.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in s.window_state(wid), 15, "the window iconified")
        s.activate(self.main)
        s.wait_until(lambda: active_window(s) == self.main, 15, "the main window active")

        self.assert_ok(self.ctl({"op": "front"}, page="front"))
        s.wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in s.window_state(wid), 15, "the window shown again")
        s.wait_until(lambda: active_window(s) == wid, 15, "the window focused")

    def test_close_closes_the_calling_window_only(self):
        s = self.session
        self.assert_ok(self.open_window("closing", label="private-closing", title="closing"))
        s.wait_report("hello@closing", START_TIMEOUT)
        s.wait_window(title="closing")
        # The page goes with its window, so its answer may never be reported; the window's
        # disappearance is the answer.
        self.driver.send("closing", "vexlo_window_ctl", {"op": "close"})
        s.wait_until(lambda: not windows_titled(s, "closing"), 15, "the window closed")
        self.assertIsNone(s.proc.poll())
        self.assertEqual(windows_titled(s, MAIN_TITLE), [self.main])
        # Reopening the label builds a new window: the old one is gone from the application too.
        self.assert_ok(self.open_window("closing2", label="private-closing", title="closing"))
        s.wait_report("hello@closing2", START_TIMEOUT)

    def test_new_window_size_title_and_script(self):
        s = self.session
        self.assert_ok(self.open_window("sized", label="vexlo-battle-sized", width=200))
        hello = s.wait_report("hello@sized", START_TIMEOUT)
        # The address the window opened is another path of the panel host; its script still names
        # the built-in panel address, and there is no boot-language line.
        self.assertEqual(hello["panel_url"], BUILTIN_PANEL_ADDRESS)
        self.assertEqual(hello["boot_lang_type"], "undefined")
        self.assertTrue(hello["desktop"])
        wids = s.wait_until(lambda: windows_titled(s, DEFAULT_TITLE) or None, 15, "the default title")
        self.assertEqual(len(wids), 1)
        s.wait_until(lambda: s.geometry(wids[0])[2:] == (480, 800), 15, f"480x800 (now {s.geometry(wids[0])})")
        # No minimum of its own, unlike the main window's 480 x 360.
        self.assertIn(s.size_hints(wids[0]).get("min"), (None, (0, 0)))
        self.assertFalse({"_NET_WM_STATE_MAXIMIZED_VERT"} & s.window_state(wids[0]))

        self.assert_ok(self.open_window("big", label="private-big", title="big", width=10000, height=9000))
        wid = s.wait_window(title="big")
        s.wait_until(lambda: s.geometry(wid)[2:] == (7680, 4320), 15, f"7680x4320 (now {s.geometry(wid)})")

        before = set(program_windows(s))
        self.assert_ok(self.open_window("untitled", label="private-untitled", title=""))
        s.wait_report("hello@untitled", START_TIMEOUT)
        new = s.wait_until(lambda: set(program_windows(s)) - before or None, 15, "the untitled window")
        self.assertEqual([s.window_name(w) for w in new], [""])

    def test_labels(self):
        s = self.session
        self.assert_ok(self.open_window("bang", label="my window!", title="bang"))
        s.wait_report("hello@bang", START_TIMEOUT)
        s.wait_window(title="bang")
        # "mywindow" now exists: the same label only brings it to the front.
        self.assert_ok(self.open_window("bang-again", label="mywindow", title="not used", width=900))
        self.assertEqual(len(windows_titled(s, "bang")), 1)
        self.assertEqual(windows_titled(s, "not used"), [])

        long_label = "L" * 60
        self.assert_ok(self.open_window("long", label=long_label, title="long"))
        s.wait_report("hello@long", START_TIMEOUT)
        self.assert_ok(self.open_window("long-again", label="L" * 48, title="not used either"))
        self.assertEqual(len(windows_titled(s, "long")), 1)
        self.assertEqual(windows_titled(s, "not used either"), [])

        # A foreign address is refused even for a label that exists.
        self.assertEqual(self.open_window("x", url="https://other.test/driver.html", label="mywindow"),
                         {"ok": False, "error": "vexlo_open_window: foreign host refused"})
        self.assertEqual(self.open_window("x", url=f"http://{Driver.url('x')[8:]}", label="mywindow"),
                         {"ok": False, "error": "vexlo_open_window: foreign host refused"})
        self.assertEqual(self.open_window("x", url="not an address"),
                         {"ok": False, "error": "vexlo_open_window: bad address"})
        self.assertEqual(self.call("vexlo_open_window", {"label": "x"}),
                         {"ok": False, "error": "command vexlo_open_window missing required key url"})

        # "main" only shows and focuses the main window.
        self.assert_ok(self.open_window("never", label="main", title="never"))
        s.wait_until(lambda: active_window(s) == self.main, 15, "the main window focused")
        self.assertEqual(windows_titled(s, "never"), [])
        self.assertEqual(windows_titled(s, MAIN_TITLE), [self.main])

    def test_only_granted_labels_can_call_commands(self):
        s = self.session
        # Only punctuation gives the default label vexlo-game, which the access tables do not grant.
        self.assert_ok(self.open_window("game", label="!!! ...", title="game"))
        self.assertTrue(s.wait_report("hello@game", START_TIMEOUT)["has_api"])
        self.assertEqual(self.call("tts_available", page="game"),
                         {"ok": False, "error": "Command tts_available not allowed by ACL"})
        self.assertEqual(self.call("vexlo_window_ctl", {"op": "size"}, page="game"),
                         {"ok": False, "error": "Command vexlo_window_ctl not allowed by ACL"})
        # The same label again is the same window.
        self.assert_ok(self.open_window("game-again", label="vexlo-game", title="not used"))
        self.assertEqual(windows_titled(s, "not used"), [])

        for page, label in (("battle", "vexlo-battle-1"), ("private", "private-x")):
            with self.subTest(label=label):
                self.assert_ok(self.open_window(page, label=label, title=page))
                s.wait_report(f"hello@{page}", START_TIMEOUT)
                answer = self.call("tts_available", page=page)
                self.assertTrue(answer["ok"], answer)
                self.assertIsInstance(answer["value"], bool)
                self.assert_ok(self.ctl({"op": "framed"}, page=page))


if __name__ == "__main__":
    unittest.main()
