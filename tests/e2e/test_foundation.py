"""The program's foundation as a user meets it: the window `main`, its title, size and state,
what the panel page is handed, the permission policy, the web-view environment and a clean exit."""

import os
import subprocess
import tempfile
import unittest
import urllib.parse

from harness import BUILTIN_PANEL_ADDRESS, PANEL_HOST, Session

PERSIAN_TITLE = "\u0645\u06cc\u0632\u200c\u06a9\u0627\u0631 \u0622\u0632\u0645\u0627\u06cc\u0634\u06af\u0627\u0647\u06cc"
ENGLISH_TITLE = "Dravik Workbench"
MAXIMIZED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
START_TIMEOUT = 90  # a cold web-process start under a loaded CI machine


class MainWindow(unittest.TestCase):
    def test_persian_title_and_boot_language_under_a_persian_locale(self):
        with Session(lang="fa_IR.UTF-8") as s:
            wid = s.wait_window(title=PERSIAN_TITLE, timeout=START_TIMEOUT)
            self.assertEqual(s.window_name(wid), PERSIAN_TITLE)
            globals_ = s.wait_report(f"globals@{PANEL_HOST}", START_TIMEOUT)
            self.assertEqual(globals_["panel_url"], BUILTIN_PANEL_ADDRESS)
            self.assertEqual(globals_["boot_lang"], "fa")
            self.assertEqual(globals_["href"], BUILTIN_PANEL_ADDRESS)

    def test_english_window_maximized_sized_and_closed_cleanly(self):
        with Session(lang="C.UTF-8") as s:
            wid = s.wait_window(title=ENGLISH_TITLE, timeout=START_TIMEOUT)
            globals_ = s.wait_report(f"globals@{PANEL_HOST}", START_TIMEOUT)
            self.assertEqual(globals_["panel_url"], BUILTIN_PANEL_ADDRESS)
            self.assertEqual((globals_["boot_lang"], globals_["boot_lang_type"]), ("", "string"))

            s.wait_until(lambda: MAXIMIZED <= s.window_state(wid), 20, "a maximized main window")
            _, _, width, height = s.geometry(wid)
            self.assertGreater(width, 1280)
            self.assertGreater(height, 800)
            self.assertEqual(s.size_hints(wid).get("min"), (480, 360))
            s.screenshot("main.png", wid)

            s.unmaximize(wid)
            s.wait_until(lambda: s.geometry(wid)[2:] == (1280, 800), 20, "1280x800 after un-maximize")
            self.assertFalse(MAXIMIZED & s.window_state(wid))

            # The window manager clamps a request below the minimum to the minimum itself.
            s.resize(wid, 200, 100)
            s.wait_until(lambda: s.geometry(wid)[2:] == (480, 360), 20, "the minimum size held")

            s.close_window(wid)
            self.assertEqual(s.wait_exit(30), 0, s.stderr_text())


class PageGlobals(unittest.TestCase):
    def test_start_address_with_quote_and_backslash_reaches_the_page_as_typed(self):
        typed = f'https://{PANEL_HOST}/app/dravik-lab?q=a"b\\c\'d'
        with Session(args=[typed, "https://other.test/ignored"]) as s:
            globals_ = s.wait_report(f"globals@{PANEL_HOST}", START_TIMEOUT)
            self.assertEqual(globals_["panel_url"], typed)
            # The window itself opens the parser's form of the address.
            self.assertEqual(globals_["href"], f"https://{PANEL_HOST}/app/dravik-lab?q=a%22b\\c%27d")

    def test_refused_start_address_falls_back_to_the_panel(self):
        with Session(args=["https://other.test/app/dravik-lab"]) as s:
            globals_ = s.wait_report(f"globals@{PANEL_HOST}", START_TIMEOUT)
            self.assertEqual(globals_["panel_url"], BUILTIN_PANEL_ADDRESS)
            self.assertEqual(s.reports("globals@other.test"), [])


class Permissions(unittest.TestCase):
    def test_location_only_for_the_panel_host_and_notifications_never(self):
        other = "https://other.test/app/dravik-lab?perm=1"
        start = f"https://{PANEL_HOST}/app/dravik-lab?perm=1&next=" + urllib.parse.quote(other, safe="")
        with Session(args=[start]) as s:
            geo = s.wait_report(f"geo@{PANEL_HOST}", START_TIMEOUT)
            # Granted: whatever the machine can tell of its position, the answer is not a refusal
            # (1 is PERMISSION_DENIED; 2 position unavailable and 3 timeout are fine here).
            self.assertTrue(geo["result"] == "position" or geo.get("code") in (2, 3), geo)
            self.assertEqual(s.wait_report(f"notify@{PANEL_HOST}", 30)["result"], "denied")

            geo_other = s.wait_report("geo@other.test", START_TIMEOUT)
            self.assertEqual((geo_other["result"], geo_other.get("code")), ("error", 1), geo_other)
            self.assertEqual(s.wait_report("notify@other.test", 30)["result"], "denied")


class WebViewEnvironment(unittest.TestCase):
    def _web_process_environments(self, s):
        def web_processes():
            found = [pid for pid, name in s.descendants() if name.startswith("WebKit")]
            return found or None

        return [s.process_environ(pid) for pid in s.wait_until(web_processes, 30, "the web processes")]

    def test_defaults_set_when_absent(self):
        with Session(env={"WEBKIT_DISABLE_DMABUF_RENDERER": None, "WEBKIT_DISABLE_COMPOSITING_MODE": None}) as s:
            s.wait_report(f"globals@{PANEL_HOST}", START_TIMEOUT)
            # The program's own start-up environment does not show setenv(); the web processes
            # it starts inherit what it set.
            self.assertNotIn("WEBKIT_DISABLE_DMABUF_RENDERER", s.process_environ())
            for env in self._web_process_environments(s):
                self.assertEqual(env.get("WEBKIT_DISABLE_DMABUF_RENDERER"), "1")
                self.assertEqual(env.get("WEBKIT_DISABLE_COMPOSITING_MODE"), "1")

    def test_values_the_user_set_are_kept(self):
        with Session(env={"WEBKIT_DISABLE_DMABUF_RENDERER": "", "WEBKIT_DISABLE_COMPOSITING_MODE": "0"}) as s:
            s.wait_report(f"globals@{PANEL_HOST}", START_TIMEOUT)
            for env in self._web_process_environments(s):
                self.assertEqual(env.get("WEBKIT_DISABLE_DMABUF_RENDERER"), "")
                self.assertEqual(env.get("WEBKIT_DISABLE_COMPOSITING_MODE"), "0")


class StartFailure(unittest.TestCase):
    def test_no_display_is_a_fatal_error_with_status_101(self):
        with tempfile.TemporaryDirectory(prefix="vexlo-e2e-") as home:
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env.update({"HOME": home, "XDG_RUNTIME_DIR": home, "VEXLO_SHARED_SIGNIN": "0"})
            done = subprocess.run([os.environ["VEXLO_BINARY"]], env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 101, done.stderr)
        self.assertTrue(done.stderr.decode().startswith("error while running vexlo desktop shell: "), done.stderr)
        self.assertEqual(done.stdout, b"")


if __name__ == "__main__":
    unittest.main()
