"""The window commands under Xvfb with the openbox window manager, read through the shell's getters
(window_cases.py)."""

import unittest

from window_cases import WindowCases


class X11Session(WindowCases, unittest.TestCase):
    DESKTOP = "x11"


if __name__ == "__main__":
    unittest.main()
