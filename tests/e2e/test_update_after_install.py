"""Once vexlo_update_install has started the installer, the program ends 0.9 s later; in that time
a further chunk or begin must not reach the file the installer is reading, nor may a second
install start it again. The page queues them right behind the install, so they arrive well inside
the exit delay."""

import base64
import os
import tempfile
import unittest

from e2e_driver import Driver, read_records, recording_script
from harness import Session

START_TIMEOUT = 90
STARTED = {"ok": False, "error": "the installer has already been started"}


class AfterInstall(unittest.TestCase):
    def test_chunks_begins_and_installs_after_the_start_are_refused(self):
        with tempfile.TemporaryDirectory(prefix="vexlo-update-after-") as tmp:
            tmpdir = os.path.join(tmp, "tmpdir")
            os.makedirs(tmpdir)
            log = os.path.join(tmp, "started.log")
            driver = Driver(os.path.join(tmp, "pages"))
            content = recording_script(log) + b"sleep 5\n"
            with Session(args=[Driver.url("main")], pages_dir=driver.pages_dir, env={"TMPDIR": tmpdir}) as s:
                driver.install(s)
                s.wait_report("hello@main", START_TIMEOUT)
                begun = driver.call(s, "main", "vexlo_update_begin", {"filename": "Tool.AppImage",
                                                                      "total": len(content)})
                self.assertTrue(begun["ok"], begun)
                path = begun["value"]
                data = base64.b64encode(content).decode()
                self.assertEqual(driver.call(s, "main", "vexlo_update_chunk", {"data": data}),
                                 {"ok": True, "value": len(content)})
                seen = len(s.reports("step@main"))

                after = [("vexlo_update_chunk", {"data": base64.b64encode(b"tail").decode()}),
                         ("vexlo_update_begin", {"filename": "Tool.AppImage"}),
                         ("vexlo_update_begin", {"filename": "Other.deb"}),
                         ("vexlo_update_install", {})]
                driver.send("main", "vexlo_update_install")
                for command, args in after:
                    driver.send("main", command, args)

                def answered():
                    reports = s.reports("step@main")[seen:]
                    return reports if len(reports) == 1 + len(after) else None

                reports = sorted(s.wait_until(answered, 15, "the answers after the install"),
                                 key=lambda r: r["seq"])
                self.assertEqual(reports[0]["result"], {"ok": True, "value": path})
                for (command, args), report in zip(after, reports[1:]):
                    with self.subTest(command=command, args=args):
                        self.assertEqual(report["result"], STARTED)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), content)
                self.assertEqual(os.listdir(os.path.dirname(path)), ["Tool.AppImage"])
                self.assertEqual(s.wait_exit(15), 0)
                self.assertEqual(read_records(log), [[]])


if __name__ == "__main__":
    unittest.main()
