"""The command channel against what a page may send it, in the real program: hostile bodies
(values by the million, nesting, a text beyond the size limit) cost bounded memory and time and
leave the program answering; an installer chunk of tens of MiB still goes through; a command
name that is not well-formed text is refused with a text. The memory figures are those of the
program's own process (the window's), where the channel runs."""

import os
import tempfile
import time
import unittest


from e2e_driver import Driver  # noqa: E402
from harness import Session

START_TIMEOUT = 90
MIB = 1 << 20
# The sanitizers' allocator pads every block and keeps freed ones in quarantine, so memory
# figures say nothing about the program there, and every byte read costs several times as much;
# the refusals still hold and a small call is still answered.
SANITIZED = os.environ.get("VEXLO_E2E_SANITIZED") == "1"
SMALL_CALL_MS = 5000 if SANITIZED else 1000
# A command the access check refuses, so its body is never read: what the engine itself takes to
# hand a body over, which the small call behind it waits for in any case.
REFUSED = "plugin:window|close"

# One raw call to the channel with a body built in the page, and a small call right behind it,
# timed from when it was made until it was answered.
HOSTILE_CALL = """
const body = %s;
const size = body.length;
const sent = fetch("vexlo-shell://command/" + encodeURIComponent("%s"), {method: "POST", body: body,
                   headers: {"Content-Type": "application/json"}});
const t0 = performance.now();
await api.core.invoke("tts_available");
const small_ms = performance.now() - t0;
const response = await sent;
return {status: response.status, answer: JSON.parse(await response.text()), small_ms: small_ms, size: size};
"""


def status_kib(pid, field):
    with open(f"/proc/{pid}/status", encoding="utf-8") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {field} for {pid}")


def reset_peak(pid):
    # Resets VmHWM to the current resident size.
    with open(f"/proc/{pid}/clear_refs", "w", encoding="ascii") as f:
        f.write("5")


class ChannelBodies(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="vexlo-channel-e2e-")
        self.tmp = self._tmp.name
        self.tmpdir = os.path.join(self.tmp, "tmpdir")
        os.makedirs(self.tmpdir)
        self.pages = os.path.join(self.tmp, "pages")
        self.driver = Driver(self.pages)

    def tearDown(self):
        self._tmp.cleanup()

    def session(self):
        s = Session(args=[Driver.url("main")], pages_dir=self.pages, env={"TMPDIR": self.tmpdir})
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        self.driver.install(s)
        s.wait_report("hello@main", START_TIMEOUT)
        return s

    def script(self, s, code, timeout=180):
        result = self.driver.script(s, "main", code, timeout)
        self.assertTrue(result["ok"], result)
        return result["value"]

    def test_hostile_bodies_are_refused_at_a_bounded_cost(self):
        s = self.session()
        pid = s.proc.pid
        self.assertEqual(self.driver.call(s, "main", "tts_available")["ok"], True)
        start_kib = status_kib(pid, "VmRSS")
        prefix = "invalid args for command tts_stop: "
        cases = [
            # (name, the body as a page expression, the refusal, the most it may read of the body)
            ("29 MB of empty objects", "'{\"x\":[' + '{},'.repeat(9700000) + '{}]}'",
             "the JSON holds more than 200000 values", None),
            ("86 MB of empty objects", "'{\"x\":[' + '{},'.repeat(28700000) + '{}]}'",
             "the JSON holds more than 200000 values", None),
            ("200000 values and one more", "'{\"x\":[' + '0,'.repeat(199999) + '0]}'",
             "the JSON holds more than 200000 values", None),
            ("40 MB of nesting", "'['.repeat(40000000)", "the JSON nests too deeply", None),
            ("a 200 MiB text", "'{\"x\":\"' + 'a'.repeat(200 * 1024 * 1024) + '\"}'",
             "the body is larger than 128 MiB", 128 * MIB),
        ]
        for name, body, refusal, read_limit in cases:
            with self.subTest(name):
                floor = self.script(s, HOSTILE_CALL % (body, REFUSED))
                self.assertEqual((floor["status"], floor["answer"]), (400, f"Command {REFUSED} not allowed by ACL"))
                reset_peak(pid)
                before_kib = status_kib(pid, "VmRSS")
                got = self.script(s, HOSTILE_CALL % (body, "tts_stop"))
                peak_kib = status_kib(pid, "VmHWM")
                self.assertEqual((got["status"], got["answer"]), (400, prefix + refusal))
                # Beyond what the engine takes for the body, the program answers the small call
                # within the bound (a text of 500 MB used to freeze every window for 13 s).
                self.assertLess(got["small_ms"] - floor["small_ms"], SMALL_CALL_MS, (got, floor))
                # The engine itself hands the whole body over in this process, and the channel
                # reads it once (up to the size limit); beyond that a call costs a bounded amount.
                if SANITIZED:
                    continue
                above = (peak_kib - before_kib) * 1024
                read = got["size"] if read_limit is None else read_limit
                self.assertLess(above, got["size"] + read + 48 * MIB,
                                f"{name}: peak {above / MIB:.0f} MiB above the {got['size'] / MIB:.0f} MiB body")
        # Once the calls stop, the memory goes back.
        def settled():
            held = (status_kib(pid, "VmRSS") - start_kib) * 1024
            return held if held < 48 * MIB else None
        if not SANITIZED:
            s.wait_until(settled, 30, "the memory of the hostile calls given back")

    def test_an_installer_chunk_of_tens_of_mib_is_written(self):
        s = self.session()
        self.assertEqual(self.driver.call(s, "main", "vexlo_update_begin", {"filename": "big.AppImage"})["ok"], True)
        # 64 MiB of base64 text: 48 MiB of zero bytes.
        got = self.script(s, "return await api.core.invoke('vexlo_update_chunk', {data: 'A'.repeat(64 * 1024 * 1024)});")
        self.assertEqual(got, 48 * MIB)
        self.assertEqual(os.path.getsize(os.path.join(self.tmpdir, "vexlo-update", "big.AppImage")), 48 * MIB)

    def test_a_command_name_that_is_not_well_formed_text_is_refused_with_a_text(self):
        s = self.session()
        for name in ("\ud800", "tts_\udc00speak"):
            with self.subTest(repr(name)):
                self.assertEqual(self.driver.call(s, "main", name),
                                 {"ok": False, "error": "the command request does not name a command"})


if __name__ == "__main__":
    unittest.main()
