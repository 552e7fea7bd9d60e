"""trayer on the rig's Xvfb: a plain XEmbed tray (a GTK 2 dock window at the top right, sized to
its icons) beside icewm as the window manager with icewm's own tray off, so that one tray owns
_NET_SYSTEM_TRAY_S0. trayer sizes each icon's slot from the icon window's WM_NORMAL_HINTS, where
icewm forces a size of its own."""

import os
import shutil
import time

from . import procs
from .session import RigError
from .xfce import embedded

# A person's usual command line for it; the height is the icons' size.
HEIGHT = 24
ARGV = [
    "trayer",
    "--edge",
    "top",
    "--align",
    "right",
    "--widthtype",
    "request",
    "--height",
    str(HEIGHT),
    "--SetDockType",
    "true",
    "--SetPartialStrut",
    "true",
    "--transparent",
    "false",
]


class Host:
    def __init__(self, desktop):
        self.desktop = desktop
        self._trayer = None
        self.timings = {}

    def start(self):
        t0 = time.monotonic()
        d = self.desktop
        if d.tray and not shutil.which("trayer"):
            raise RigError("trayer is not installed (Debian's trayer package)")
        # icewm with no tray of its own: the window manager and its taskbar, nothing more.
        d._start_wm(tray=False)
        self.timings["icewm"] = time.monotonic() - t0
        if d.tray:
            self._trayer = procs.spawn(ARGV, d.env(NO_AT_BRIDGE="1"), d.log("trayer"))

            def ready():
                if self._trayer.poll() is not None:
                    raise RigError(
                        f"trayer exited with {self._trayer.returncode} (log: {d.log('trayer')})"
                    )
                return self.tray_owner() and self.window()

            if not procs.wait_until(ready, 10, interval=0.02):
                raise RigError(
                    "trayer did not own _NET_SYSTEM_TRAY_S0 and map its window within 10 s "
                    f"(log: {d.log('trayer')})"
                )
            self.timings["trayer"] = time.monotonic() - t0
        return self

    def stop(self):
        procs.stop(self._trayer, grace=1.0)
        self._trayer = None
        # icewm is the desktop's window manager process: Desktop.stop() ends it.

    def signal(self, sig):
        os.kill(self._trayer.pid, sig)

    def window(self):
        """trayer's dock window, once it is on the screen, or None."""
        x = self.desktop.x
        for w in self.desktop.x.descendants(x.root):
            if "trayer" in x.wm_class(w) and x.viewable(w):
                return w
        return None

    def tray_owner(self):
        return self.desktop.x.selection_owner("_NET_SYSTEM_TRAY_S0")

    def tray_icons(self):
        w = self.window()
        return embedded(self.desktop.x, w) if w else []
