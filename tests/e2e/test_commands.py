"""The dispatcher's own commands as the panel page calls them: gate, ready, unknown names and a
second instance of the program through vexlo_open_app_window."""

import os
import unittest
import urllib.parse

from harness import PANEL_HOST, Session

START_TIMEOUT = 90
OWN_CALLS = ["ready", "gate_show", "gate_show_again", "gate_open", "trailing_space", "upper_case",
             "app_window_missing_url", "app_window_bad_address", "app_window_http", "app_window_other_host"]


def commands_url(host, calls, next_url=None):
    query = {"calls": ",".join(calls)}
    if next_url:
        query["next"] = next_url
    return f"https://{host}/commands.html?" + urllib.parse.urlencode(query)


def process_state(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as f:
            stat = f.read()
    except OSError:
        return None  # gone: reaped
    return stat[stat.rindex(")") + 2:].split()[0]


class OwnPageCommands(unittest.TestCase):
    def test_answers_on_the_panel_and_refusals_elsewhere(self):
        # The main window visits the panel host, then a second host of the maker (granted by the
        # access tables but not the own page), then a host the access tables do not grant.
        third = commands_url("other.test", ["ready"])
        second = commands_url("www.vexlo.test", ["ready", "gate_show"], third)
        with Session(args=[commands_url(PANEL_HOST, OWN_CALLS, second)]) as s:
            own = s.wait_report(f"calls@{PANEL_HOST}", START_TIMEOUT)["results"]
            for key in ("ready", "gate_show", "gate_show_again", "gate_open"):
                self.assertEqual(own[key], {"ok": True, "value": None}, key)
            # Names are exact: the access tables know no near-miss, so the call stops there.
            self.assertEqual(own["trailing_space"], {"ok": False, "error": "Command vexlo_app_ready  not allowed by ACL"})
            self.assertEqual(own["upper_case"], {"ok": False, "error": "Command VEXLO_APP_READY not allowed by ACL"})
            self.assertEqual(own["app_window_missing_url"],
                             {"ok": False, "error": "command vexlo_open_app_window missing required key url"})
            self.assertEqual(own["app_window_bad_address"], {"ok": False, "error": "bad address"})
            self.assertEqual(own["app_window_http"], {"ok": False, "error": "foreign host refused"})
            self.assertEqual(own["app_window_other_host"], {"ok": False, "error": "foreign host refused"})

            granted = s.wait_report("calls@www.vexlo.test", START_TIMEOUT)["results"]
            self.assertEqual(granted["ready"], {"ok": False, "error": "ready: not the application's own page"})
            self.assertEqual(granted["gate_show"], {"ok": False, "error": "gate: not the application's own page"})

            foreign = s.wait_report("calls@other.test", START_TIMEOUT)["results"]
            self.assertEqual(foreign["ready"], {"ok": False, "error": "Command vexlo_app_ready not allowed by ACL"})


class AppWindowCommand(unittest.TestCase):
    def test_second_instance_gets_the_normalised_address_and_is_reaped(self):
        with Session(args=[commands_url(PANEL_HOST, ["app_window"])]) as s:
            answer = s.wait_report(f"calls@{PANEL_HOST}", START_TIMEOUT)["results"]["app_window"]
            self.assertEqual(answer, {"ok": True, "value": None})
            # The second instance is a program of its own: its page reports what it was started with.
            second = s.wait_report(f"globals@{PANEL_HOST}", START_TIMEOUT)
            self.assertEqual(second["panel_url"], f"https://{PANEL_HOST}/app/dravik-lab?second=1")

            binary = os.path.realpath(s.binary)

            def second_instance():
                for pid, _ in s.descendants():
                    try:
                        if os.path.realpath(f"/proc/{pid}/exe") == binary:
                            return pid
                    except OSError:
                        pass
                return None

            pid = s.wait_until(second_instance, 30, "the second instance")
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")[:-1]
            self.assertEqual(argv[1:], [f"https://{PANEL_HOST}/app/dravik-lab?second=1".encode()])

            main = s.wait_window()  # the first instance's own window, found by its process id
            windows = s.wait_until(lambda: [w for w in s.windows("Dravik Workbench") if w != main], 30,
                                   "the second instance's window")
            s.close_window(windows[0])
            # Once it ends, the first instance reaps it: it must not stay behind as a zombie.
            s.wait_until(lambda: process_state(pid) is None, 30, "the second instance reaped")
            self.assertIsNone(s.proc.poll(), "closing the second instance must not end the first")


if __name__ == "__main__":
    unittest.main()
