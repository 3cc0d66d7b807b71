"""Window queries and window-manager requests on the session's display."""

import os

from .waiting import wait_until


class WindowQueries:
    """What a test asks of the windows on the display. The class that mixes it in provides run()
    (a tool on the display), proc (the program), _alive_check(), x11_ctl and artifacts."""

    def _ctl(self, *argv):
        if not self.x11_ctl:
            raise RuntimeError("no X11 helper: set VEXLO_E2E_X11_CTL")
        return self.run([self.x11_ctl, *map(str, argv)])

    def wait_window(self, title=None, classname=None, timeout=30):
        def find():
            self._alive_check()
            if title is not None:
                found = self.windows(title)
                return found[0] if found else None
            if classname is not None:
                argv = ["xdotool", "search", "--onlyvisible", "--class", classname]
            else:
                argv = ["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)]
            out = self.run(argv, check=False).split()
            return int(out[0]) if out else None

        return wait_until(find, timeout, f"a window (title={title!r}, class={classname!r})")

    def windows(self, title=None):
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", "^.*$"], check=False)
        found = [int(w) for w in out.split()]
        return found if title is None else [w for w in found if self.window_name(w) == title]

    def window_name(self, wid):
        out = self.run(["xprop", "-id", str(wid), "-notype", "_NET_WM_NAME"], check=False)
        # _NET_WM_NAME = "text"  (xprop escapes quotes and backslashes)
        _, sep, value = out.partition(" = ")
        if not sep:
            return None
        value = value.strip()
        if value.startswith('"') and value.endswith('"'):
            value = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        return value

    def window_state(self, wid):
        out = self.run(["xprop", "-id", str(wid), "-notype", "_NET_WM_STATE"], check=False)
        _, sep, value = out.partition(" = ")
        return {a.strip() for a in value.split(",") if a.strip()} if sep else set()

    def geometry(self, wid):
        out = self.run(["xwininfo", "-id", str(wid)])
        fields = {}
        for line in out.splitlines():
            key, sep, value = line.strip().partition(":")
            if sep:
                fields[key.strip()] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def size_hints(self, wid):
        out = self.run(["xprop", "-id", str(wid), "WM_NORMAL_HINTS"], check=False)
        hints = {}
        for line in out.splitlines():
            line = line.strip()
            for key, label in (("min", "program specified minimum size:"), ("max", "program specified maximum size:")):
                if line.startswith(label):
                    w, _, h = line[len(label):].strip().partition(" by ")
                    hints[key] = (int(w), int(h))
        return hints

    def set_wm_state(self, wid, action, *atoms):
        self._ctl("wmstate", wid, action, *atoms)

    def maximize(self, wid):
        self.set_wm_state(wid, "add", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")

    def unmaximize(self, wid):
        self.set_wm_state(wid, "remove", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")

    def resize(self, wid, width, height):
        self.run(["xdotool", "windowsize", str(wid), str(width), str(height)])

    def activate(self, wid):
        self._ctl("activate", wid)

    def close_window(self, wid):
        self._ctl("close", wid)

    def key(self, wid, keys):
        self.run(["xdotool", "key", "--window", str(wid), keys])

    def screenshot(self, name, wid=None):
        path = os.path.join(self.artifacts, name if name.endswith(".png") else name + ".png")
        target = "root" if wid is None else str(wid)
        self.run(["import", "-window", target, path], timeout=60)
        return path
