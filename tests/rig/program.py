"""The program under test on the rig's desktop, and a person's hands on it: its windows and their
geometry, the mouse and the keyboard (through xdotool, i.e. XTEST), and close requests."""

import os
import signal
import subprocess
import time

from . import procs
from .catalogue import ABOUT_CAPTION, CAPTION

TOOLTIP_TYPE = "_NET_WM_WINDOW_TYPE_TOOLTIP"
# A build under the sanitizers takes its options from these; the rig's clean environment passes
# them on, with the reports written beside the program's log.
SANITIZER_OPTIONS = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
SANITIZER_REPORT = "sanitizer"


class Program:
    def __init__(self, desktop, exe, name="blatherby"):
        self.desktop = desktop
        self.exe = exe
        self.name = name
        self.proc = None
        self.started = None
        self.log_path = desktop.log(name)
        self._last_press = 0.0
        # Added to the program's environment at start (a desktop scale, for instance).
        self.env = {}

    @property
    def x(self):
        return self.desktop.x

    # --- the process -----------------------------------------------------------------------

    def start(self):
        self.started = time.monotonic()
        # Under Wayland the program picks XWayland itself, as a person's session would have it.
        platform = {} if self.desktop.wayland_display else {"QT_QPA_PLATFORM": "xcb"}
        self.proc = procs.spawn(
            [self.exe],
            self.desktop.env(**platform, **self._sanitizer_env(), **self.env),
            self.log_path,
            cwd=self.desktop.home,
        )
        return self

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout):
        """The exit status (negative: killed by that signal), or None if still running."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def signal(self, sig=signal.SIGTERM):
        os.kill(self.proc.pid, sig)

    def stop(self):
        if self.proc is not None:
            procs.stop(self.proc, grace=1.0)

    def _sanitizer_env(self):
        reports = os.path.join(os.path.dirname(self.log_path), SANITIZER_REPORT)
        env = {}
        for name in SANITIZER_OPTIONS:
            if name in os.environ:
                env[name] = os.environ[name] + f":log_path={reports}"
        return env

    def sanitizer_reports(self):
        """What the sanitizers of a sanitized build reported since the last call, one text per
        report file (read once: a desktop may outlive the program; they stay with its logs)."""
        logs = os.path.dirname(self.log_path)
        texts = []
        for f in sorted(os.listdir(logs)):
            if f.startswith(SANITIZER_REPORT + "."):
                path = os.path.join(logs, f)
                with open(path, errors="replace") as r:
                    texts.append(r.read())
                os.rename(path, os.path.join(logs, "seen-" + f))
        return texts

    def rss(self):
        """The process's resident memory in MB (VmRSS), or None once it is gone."""
        try:
            with open(f"/proc/{self.proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) / 1024
        except (OSError, ValueError):
            pass
        return None

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    # --- its windows -----------------------------------------------------------------------

    def windows(self):
        """Every X window the program made (by _NET_WM_PID, else by WM_CLASS)."""
        out = []
        for w in self.x.descendants(self.x.root):
            pid = self.x.cardinals(w, "_NET_WM_PID")
            if pid:
                if pid[0] == self.proc.pid:
                    out.append(w)
            elif any(c.lower() == self.name for c in self.x.wm_class(w)):
                out.append(w)
        return out

    def _toplevel(self, caption, viewable):
        for w in self.windows():
            a = self.x.attributes(w)
            if a is None or a.override_redirect or self.x.name(w) != caption:
                continue
            if viewable is None or (a.map_state == 2) == viewable:
                return w
        return None

    def main_window(self, viewable=True):
        """The main window; viewable=None finds it mapped or not."""
        return self._toplevel(CAPTION, viewable)

    def about_window(self, viewable=True):
        return self._toplevel(ABOUT_CAPTION, viewable)

    def wait_main_window(self, timeout=10.0):
        return procs.wait_until(lambda: self._check_alive() and self.main_window(), timeout)

    def _check_alive(self):
        if not self.running():
            raise AssertionError(
                f"expected the program to keep running; it exited with status "
                f"{self.proc.returncode} (log: {self.log().strip()[-300:]!r})"
            )
        return True

    def popups(self, types=None):
        """Viewable override-redirect windows of the program (menus, tooltips), optionally of the
        given _NET_WM_WINDOW_TYPE values."""
        out = []
        for w in self.windows():
            a = self.x.attributes(w)
            if a is None or not a.override_redirect or a.map_state != 2:
                continue
            if types is None or set(self.x.atoms(w, "_NET_WM_WINDOW_TYPE")) & set(types):
                out.append(w)
        return out

    def menus(self):
        """Open menu windows, outermost first: the program's viewable override-redirect windows
        on the root that are not tooltips (Qt marks its menus _NET_WM_WINDOW_TYPE_NORMAL)."""
        mine = set(self.popups())
        return [
            w
            for w in self.x.tree(self.x.root)[1]
            if w in mine and TOOLTIP_TYPE not in self.x.atoms(w, "_NET_WM_WINDOW_TYPE")
        ]

    def menus_mapped(self, maps):
        """The menus among the maps a MapWatch saw (rig.xlib): the program's override-redirect
        windows that are not tooltips, and those gone before their class could be read."""
        return [
            m
            for m in maps
            if (not m[2] or any(c.lower() == self.name for c in m[2])) and TOOLTIP_TYPE not in m[3]
        ]

    def tooltips(self):
        return self.popups((TOOLTIP_TYPE,))

    def tray_icon(self):
        """The program's window embedded in the tray host, or None."""
        for w in self.desktop.tray_icons():
            if w in set(self.windows()) and self.x.viewable(w):
                return w
        return None

    # --- geometry --------------------------------------------------------------------------

    def client_rect(self, w):
        """(x, y, width, height) of the window's client area on the screen."""
        return self.x.geometry(w)

    def frame_extents(self, w):
        e = self.x.cardinals(w, "_NET_FRAME_EXTENTS")
        return tuple(e) if len(e) == 4 else (0, 0, 0, 0)  # left, right, top, bottom

    def outer_rect(self, w):
        x, y, cw, ch = self.client_rect(w)
        left, right, top, bottom = self.frame_extents(w)
        return x - left, y - top, cw + left + right, ch + top + bottom

    def frame_rect(self, w):
        """(x, y, width, height) of the window manager's frame around w: the root's child that
        holds w (w itself where nothing frames it), or None once w is gone."""
        while True:
            parent, _ = self.x.tree(w)
            if not parent:
                return None
            if parent == self.x.root:
                return self.x.geometry(w)
            w = parent

    def states(self, w):
        return set(self.x.atoms(w, "_NET_WM_STATE"))

    def motif_hints(self, w):
        """(flags, functions, decorations) of _MOTIF_WM_HINTS, or None."""
        v = self.x.cardinals(w, "_MOTIF_WM_HINTS")
        return tuple(v[:3]) if len(v) >= 3 else None

    def xprop(self, w):
        r = subprocess.run(
            ["xprop", "-id", str(w)],
            env=self.desktop.env(),
            capture_output=True,
            text=True,
            timeout=10,
        )
        return r.stdout

    # --- hands -----------------------------------------------------------------------------

    def xdotool(self, *args):
        r = subprocess.run(
            ["xdotool", *map(str, args)],
            env=self.desktop.env(),
            capture_output=True,
            text=True,
            timeout=10,
        )
        if r.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {r.stderr.strip()}")
        return r.stdout

    def move_to(self, x, y):
        # xdotool's --sync waits for motion, so it would wait forever for a move to where the
        # pointer already is.
        if self.x.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def glide_to(self, x, y, steps=8):
        """Moves the pointer there in steps, as a hand does: a menu takes a single jump for no
        move of the mouse (Qt's counts the motions since it opened)."""
        x0, y0 = self.x.pointer()
        for i in range(1, steps + 1):
            self.move_to(x0 + (x - x0) * i // steps, y0 + (y - y0) * i // steps)

    def move_to_client(self, w, cx, cy):
        x, y, _, _ = self.client_rect(w)
        self.move_to(x + cx, y + cy)
        return x + cx, y + cy

    # Two presses within the toolkit's double-click interval (Qt's is 400 ms) make a
    # double-click, not two presses: single presses and clicks are kept further apart, as a
    # person's are.
    apart = 0.45

    def _apart(self):
        wait = self._last_press + self.apart - time.monotonic()
        if wait > 0:
            time.sleep(wait)

    def _pressed(self):
        self._last_press = time.monotonic()

    def click(self, button=1):
        self._apart()
        self.xdotool("click", button)
        self._pressed()

    def double_click(self, button=1):
        self._apart()
        # Well inside Qt's 400 ms double-click interval.
        self.xdotool("click", "--repeat", 2, "--delay", 60, button)
        self._pressed()

    def press(self, button):
        self._apart()
        self.xdotool("mousedown", button)
        self._pressed()

    def release(self, button):
        self.xdotool("mouseup", button)

    def key(self, *keys):
        self.xdotool("key", "--delay", 40, *keys)

    def focus(self, w):
        """Gives w the focus the way a window manager would, and waits until it has it."""
        if self.x.focus() != w:
            self.xdotool("windowactivate", "--sync", w)
        return procs.wait_until(lambda: self.x.focus() == w, 3)

    def move_window(self, w, x, y):
        self.xdotool("windowmove", "--sync", w, x, y)

    def close_request(self, w):
        """WM_DELETE_WINDOW straight from another client, as a task manager would send it."""
        self.x.client_message(w, "WM_PROTOCOLS", [self.x.atom("WM_DELETE_WINDOW"), 0])
