"""The access check in the real program, as pages call through the shell's global API: what the
panel page in `main` is granted and how its refusals read, that the calling frame's own origin
is what is checked (an iframe inside the panel page does not borrow its grant), and the
addresses of the maker that the access tables leave out."""

import unittest
import urllib.parse

from harness import PANEL_HOST, Session

START_TIMEOUT = 90
PAGE = "/access/calls.html"


def page_url(host, calls, frames=(), next_url=None, scheme="https"):
    query = [("calls", ",".join(calls))] + [("frame", f) for f in frames]
    if next_url:
        query.append(("next", next_url))
    return f"{scheme}://{host}{PAGE}?" + urllib.parse.urlencode(query)


def refused(command):
    return {"ok": False, "error": f"Command {command} not allowed by ACL"}


class PanelPage(unittest.TestCase):
    def test_answers_and_refusals_of_the_panel_page(self):
        calls = ["ready", "not_found", "app_name", "app_version", "app_identifier", "window_close",
                 "tts_rate_text", "update_no_filename"]
        with Session(args=[page_url(PANEL_HOST, calls)]) as s:
            got = s.wait_report(f"top@{PANEL_HOST}", START_TIMEOUT)["results"]
            self.assertEqual(got["ready"], {"ok": True, "value": None})
            # Granted by the access tables but answered by no handler: the refusal names the lookup.
            self.assertEqual(got["not_found"], {"ok": False, "error": "Command qiro_set_options not found"})
            self.assertEqual(got["app_name"], {"ok": True, "value": "Vexlo-dravik-lab"})
            self.assertEqual(got["app_version"], {"ok": True, "value": "1.0.0"})
            self.assertEqual(got["app_identifier"], {"ok": True, "value": "io.vexlo.desktop.dravik-lab"})
            # The shell's core default set leaves closing a window out, even for the panel.
            self.assertEqual(got["window_close"], refused("plugin:window|close"))
            self.assertIsNone(s.proc.poll(), "a refused close must not end the program")

            rate = got["tts_rate_text"]
            self.assertFalse(rate["ok"], rate)
            self.assertTrue(rate["error"].startswith("invalid args `rate` for command `tts_speak`: "), rate)
            self.assertEqual(got["update_no_filename"],
                             {"ok": False, "error": "command vexlo_update_begin missing required key filename"})


class EmbeddedFrames(unittest.TestCase):
    def test_each_frame_is_checked_by_its_own_origin(self):
        calls = ["ready", "tts_available"]
        foreign = page_url("other.test", calls)
        second = page_url("www.vexlo.test", calls)
        with Session(args=[page_url(PANEL_HOST, calls, frames=[foreign, second])]) as s:
            parent = s.wait_report(f"top@{PANEL_HOST}", START_TIMEOUT)["results"]
            self.assertEqual(parent["ready"], {"ok": True, "value": None})
            self.assertTrue(parent["tts_available"]["ok"], parent)
            self.assertIsInstance(parent["tts_available"]["value"], bool)

            # other.test is in no access table: inside the panel page it is refused everything,
            # whatever the page around it may call.
            frame = s.wait_report("frame@other.test", START_TIMEOUT)
            self.assertEqual(frame["_host"], "other.test")  # it reported to its own site
            self.assertEqual(frame["results"]["ready"], refused("vexlo_app_ready"))
            self.assertEqual(frame["results"]["tts_available"], refused("tts_available"))

            # www.vexlo.test is granted as a page of its own, and the access check looks at the
            # frame's origin only, so embedded in the panel page it passes the access check the
            # same as it would as a top page: tts_available answers it as it answers the parent.
            frame = s.wait_report("frame@www.vexlo.test", START_TIMEOUT)
            self.assertEqual(frame["_host"], "www.vexlo.test")
            self.assertEqual(frame["results"]["tts_available"], parent["tts_available"])
            # vexlo_app_ready gets past the access check as well, but not past the own-page test:
            # a frame embedded in the panel page is not the panel, even though the window's
            # address is the panel's, so it cannot act on the gate or the user's sign-in.
            self.assertEqual(frame["results"]["ready"],
                             {"ok": False, "error": "ready: not the application's own page"})
            self.assertIsNone(s.proc.poll())


class MakersOtherAddresses(unittest.TestCase):
    def test_bare_maker_domain_is_refused(self):
        # The tables grant https://*.vexlo.test, which names sub-domains only: the bare domain
        # is not the panel's and is left out.
        bare = page_url("vexlo.test", ["ready"])
        with Session(args=[page_url(PANEL_HOST, ["ready"], next_url=bare)]) as s:
            panel = s.wait_report(f"top@{PANEL_HOST}", START_TIMEOUT)["results"]
            self.assertEqual(panel["ready"], {"ok": True, "value": None})
            got = s.wait_report("top@vexlo.test", START_TIMEOUT)
            self.assertEqual(got["href"], bare)
            self.assertEqual(got["results"]["ready"], refused("vexlo_app_ready"))

    @unittest.skip("no plain-http fixture: the harness names its proxy only in https_proxy, and "
                   "connect_proxy.py serves CONNECT alone (an absolute-form GET gets 405), so an "
                   "http:// page on the panel host cannot be served")
    def test_plain_http_on_the_panel_host_is_refused(self):
        plain = page_url(PANEL_HOST, ["ready"], scheme="http")
        with Session(args=[page_url(PANEL_HOST, ["ready"], next_url=plain)]) as s:
            got = s.wait_until(lambda: [r for r in s.reports(f"top@{PANEL_HOST}") if r["href"] == plain],
                               START_TIMEOUT,
                               "the plain-http page's report")[0]
            self.assertEqual(got["results"]["ready"], refused("vexlo_app_ready"))


if __name__ == "__main__":
    unittest.main()
