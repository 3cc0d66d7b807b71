"""The window commands under weston's headless backend, read through the shell's getters
(window_cases.py). It has no input devices, so no window holds the focus; and a Wayland
compositor places its windows itself."""

import unittest

from window_cases import WindowCases


class WaylandSession(WindowCases, unittest.TestCase):
    DESKTOP = "wayland"
    MANAGER = "compositor"
    HAS_KEYBOARD = False
    PLACES_ITSELF = False


if __name__ == "__main__":
    unittest.main()
