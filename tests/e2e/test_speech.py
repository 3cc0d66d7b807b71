"""Speech in the real program, through a stub spd-say on PATH that records each start (the real
client would speak on the test machine): the commands as the page calls them, the desktop
bridge's window messages, and the probe that is made once per process."""

import os
import shutil
import tempfile
import unittest


from e2e_driver import Driver, read_records, recording_script  # noqa: E402
from harness import Session

START_TIMEOUT = 90
SYSTEM_PATH = "/usr/bin:/bin"


class Speech(unittest.TestCase):
    def setUp(self):
        if shutil.which("spd-say", path=SYSTEM_PATH):
            self.skipTest("a real spd-say is installed; these tests need it absent from the system PATH")
        self._tmp = tempfile.TemporaryDirectory(prefix="vexlo-speech-e2e-")
        self.tmp = self._tmp.name
        self.pages = os.path.join(self.tmp, "pages")
        self.driver = Driver(self.pages)
        self.bin = os.path.join(self.tmp, "bin")
        os.makedirs(self.bin)
        self.log = os.path.join(self.tmp, "spd-say.log")

    def tearDown(self):
        self._tmp.cleanup()

    def install_client(self):
        client = os.path.join(self.bin, "spd-say")
        with open(client, "wb") as f:
            f.write(recording_script(self.log))
        os.chmod(client, 0o755)

    def session(self):
        s = Session(args=[Driver.url("main")], pages_dir=self.pages,
                    env={"PATH": self.bin + os.pathsep + SYSTEM_PATH})
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        self.driver.install(s)
        s.wait_report("hello@main", START_TIMEOUT)
        return s

    def call(self, s, command, args=None):
        return self.driver.call(s, "main", command, args)

    def speeches(self, s, count):
        return s.wait_until(lambda: (lambda r: r if len(r) >= count else None)(read_records(self.log)), 15,
                            f"{count} starts of the speech client")

    def test_commands_start_the_client_with_the_exact_arguments(self):
        self.install_client()
        s = self.session()
        self.assertEqual(self.call(s, "tts_available"), {"ok": True, "value": True})
        self.assertEqual(self.call(s, "tts_speak", {"text": "-r 100 salam", "lang": "fa-IR", "rate": 1.5}),
                         {"ok": True, "value": None})
        self.assertEqual(self.speeches(s, 2), [["-C"], ["-r", "50", "-l", "fa", "--", "-r 100 salam"]])

        long_text = "\U0001F600" * 1000
        self.assertEqual(self.call(s, "tts_speak", {"text": long_text}), {"ok": True, "value": None})
        self.assertEqual(self.speeches(s, 4)[2:], [["-C"], ["-r", "0", "--", "\U0001F600" * 400]])

        self.assertEqual(self.call(s, "tts_speak", {"text": " \n\t "}), {"ok": True, "value": None})
        self.assertEqual(self.call(s, "tts_stop"), {"ok": True, "value": None})
        # The blank text started nothing; the stop is waited for, so its record is already there.
        self.assertEqual(read_records(self.log)[4:], [["-C"]])

        answer = self.call(s, "tts_speak", {"text": "hi", "rate": "fast"})
        self.assertFalse(answer["ok"])
        self.assertTrue(answer["error"].startswith("invalid args `rate` for command `tts_speak`"), answer)
        self.assertEqual(len(read_records(self.log)), 5)

    def test_the_bridge_speaks_window_messages(self):
        self.install_client()
        s = self.session()
        self.driver.post(s, "main", {"type": "vexlo.tts.speak", "text": "  bonjour  ", "lang": "fr_FR", "rate": 0.5})
        # The bridge trims the text and passes a valid rate on.
        self.assertEqual(self.speeches(s, 2), [["-C"], ["-r", "-50", "-l", "fr", "--", "bonjour"]])
        self.driver.post(s, "main", {"type": "vexlo.tts.stop"})
        self.assertEqual(self.speeches(s, 3)[2], ["-C"])

    def test_a_text_cut_inside_a_character_is_still_spoken(self):
        # The bridge cuts at 400 UTF-16 units, here between the two halves of the emoji; the
        # half left over reaches the channel as a lone surrogate escape and reads as U+FFFD.
        self.install_client()
        s = self.session()
        self.driver.post(s, "main", {"type": "vexlo.tts.speak", "text": "a" * 399 + "\U0001F600 more"})
        self.assertEqual(self.speeches(s, 2)[1][-1], "a" * 399 + "\ufffd")

    def test_without_a_client_and_a_client_that_comes_later(self):
        s = self.session()
        self.assertEqual(self.call(s, "tts_available"), {"ok": True, "value": False})
        self.assertEqual(self.call(s, "tts_speak", {"text": "hi"}), {"ok": False, "error": "no tts backend"})
        self.assertEqual(self.call(s, "tts_stop"), {"ok": True, "value": None})

        self.install_client()
        # The probe of tts_available is made once per process; speaking probes afresh.
        self.assertEqual(self.call(s, "tts_available"), {"ok": True, "value": False})
        self.assertEqual(self.call(s, "tts_speak", {"text": "hi", "lang": ""}), {"ok": True, "value": None})
        self.assertEqual(self.speeches(s, 2), [["-C"], ["-r", "0", "-l", "", "--", "hi"]])
        self.assertEqual(self.call(s, "tts_available"), {"ok": True, "value": False})


if __name__ == "__main__":
    unittest.main()
