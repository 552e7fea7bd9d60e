"""Windows programs under Wine on the rig's desktops: the test run's private prefix (made once for
the run, used by one test at a time) and the program started and stopped in it."""

import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import time
import unittest

from . import case, procs
from .program import Program

# Settings of the prefix, (key, name, value).
_SETTINGS = (
    # Wine answers icewm's WM_TAKE_FOCUS with a focus request that the X server of the rig's
    # desktop ignores, so no window of Wine's (notepad's neither) would ever get the keyboard:
    # the window manager sets the focus itself instead.
    (r"HKCU\Software\Wine\X11 Driver", "UseTakeFocus", "N"),
    # Windows' own tooltip colour, light yellow: Wine's is white like its menus, and X shows no
    # other difference between a tooltip and a menu (both unmanaged dialogs of the program).
    (r"HKCU\Control Panel\Colors", "InfoWindow", "255 255 225"),
)
# The tooltip paper that colour gives.
TOOLTIP_PAPER = (255, 255, 225)


class Prefix:
    """One Wine prefix: its environment, its making, its server and its removal."""

    def __init__(self, path, wine64):
        self.path = os.path.abspath(path)
        self.wine64 = wine64
        self.wineserver = os.path.join(os.path.dirname(wine64), "wineserver")

    def env(self, base=None):
        e = dict(os.environ if base is None else base)
        e.update(
            WINEPREFIX=self.path,
            # Wine's debug channels for a look into a failed scenario (its log is kept), e.g.
            # BLATHERBY_WINEDEBUG=+menu,+event.
            WINEDEBUG=os.environ.get("BLATHERBY_WINEDEBUG", "-all"),
            # No Mono or Gecko: nothing needs them, and asking for them opens a dialog.
            WINEDLLOVERRIDES="mscoree,mshtml=",
            # Wine 8's PulseAudio driver keeps 30 ms in the server, which a shared machine's
            # scheduling often misses: every miss cuts a gap into the clip and fills it with
            # zero bytes (zero_fill). With 200 ms it was heard after no clip in 11 start-ups,
            # against 18 of 19 start-ups without.
            PULSE_LATENCY_MSEC="200",
        )
        return e

    def _quiet_env(self):
        e = self.env()
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            e.pop(name, None)
        return e

    def make(self):
        """Makes the prefix afresh (wineboot --init) and waits for its server to end; returns the
        seconds it took."""
        t0 = time.monotonic()
        self.remove()
        self._quiet([self.wine64, "wineboot", "--init"], timeout=120)
        for key, name, value in _SETTINGS:
            self._quiet([self.wine64, "reg", "add", key, "/v", name, "/d", value, "/f"])
        self.stop_server()
        return time.monotonic() - t0

    def set_dword(self, key, name, value):
        """Writes a REG_DWORD of the prefix's registry, where the next program reads it."""
        self._quiet(
            [self.wine64, "reg", "add", key, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f"]
        )

    def _quiet(self, argv, timeout=60):
        subprocess.run(
            argv,
            env=self._quiet_env(),
            check=True,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=timeout,
        )

    def run(self, argv, timeout=60):
        """Runs a console program of the prefix's and returns what it printed."""
        r = subprocess.run(
            [self.wine64, *argv],
            env=self._quiet_env(),
            check=True,
            capture_output=True,
            text=True,
            timeout=timeout,
        )
        return r.stdout

    def call(self, argv, timeout=120, env=None):
        """Runs a program of the prefix's with this process's output, in the environment given
        (by default the prefix's without a display); returns its status."""
        return subprocess.run(
            [self.wine64, *argv], env=env or self._quiet_env(), timeout=timeout
        ).returncode

    @contextlib.contextmanager
    def server(self):
        """A server kept for the programs run inside: each then starts in a fraction of a second,
        not the two that a server's start takes. Ended, with what it runs, on the way out."""
        subprocess.run(
            [self.wineserver, "-p"],
            env=self._quiet_env(),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=30,
        )
        try:
            yield
        finally:
            self.stop_server()

    def stop_server(self, env=None):
        """Ends the prefix's server and every process still attached to it, and waits for that:
        the next program gets a server and a desktop process of its own."""
        e = self.env(env)
        for flag in ("-k", "-w"):
            subprocess.run(
                [self.wineserver, flag],
                env=e,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
                timeout=30,
            )

    def remove(self):
        if os.path.isdir(self.path):
            self.stop_server()
            shutil.rmtree(self.path, ignore_errors=True)


class WineProgram(Program):
    """The Windows program run by wine64 in the prefix, on the rig's desktop."""

    apart = 0.6  # Windows' double-click interval is 500 ms

    def __init__(self, desktop, exe, prefix):
        super().__init__(desktop, exe, name=os.path.basename(exe).lower())
        self.prefix = prefix

    def start(self):
        # A server left running would keep the desktop process it started, and with it the tray
        # icons, on the display of the test before.
        self.prefix.stop_server(self.desktop.env())
        self.started = time.monotonic()
        self.proc = procs.spawn(
            [self.prefix.wine64, self.exe],
            self.prefix.env(self.desktop.env(**self.env)),
            self.log_path,
            cwd=self.desktop.home,
        )
        return self

    def stop(self):
        super().stop()
        if self.proc is not None:
            self.prefix.stop_server(self.desktop.env())

    def end_session(self):
        """Ends the session as Windows does when the user logs off: every window is asked
        WM_QUERYENDSESSION, then told WM_ENDSESSION (wineboot --end-session)."""
        subprocess.run(
            [self.prefix.wine64, "wineboot", "--end-session"],
            env=self.prefix.env(self.desktop.env()),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=60,
        )

    def windows(self):
        """The program's windows, and the icon that Wine's desktop process shows for it in the
        tray host."""
        icon = self.tray_icon()
        return super().windows() + ([icon] if icon else [])

    def _overlays(self, classes):
        """Viewable override-redirect windows on the root of these programs (WM_CLASS)."""
        out = []
        for w in self.x.tree(self.x.root)[1]:
            a = self.x.attributes(w)
            if a is None or not a.override_redirect or a.map_state != 2:
                continue
            if set(self.x.wm_class(w)) & classes:
                out.append(w)
        return out

    def _tooltip(self, w):
        """A tooltip is told by its paper, the prefix's tooltip colour (_SETTINGS)."""
        rect = self.x.geometry(w)
        if rect is None:
            return False
        colours = self.x.grab(*rect).getcolors(1 << 16)
        return bool(colours) and max(colours)[1] == TOOLTIP_PAPER

    def menus(self):
        """Open menu windows of the program, outermost first."""
        return [w for w in self._overlays({self.name}) if not self._tooltip(w)]

    def tooltips(self):
        """Tooltips of the program's windows and of its tray icon, which Wine's desktop process
        (explorer.exe) shows."""
        return [w for w in self._overlays({self.name, "explorer.exe"}) if self._tooltip(w)]

    def tray_icon(self):
        """The program's icon in the tray host. Wine's desktop process (explorer.exe) embeds the
        icons that programs give the shell; in the run's prefix only this program gives one."""
        for w in self.desktop.tray_icons():
            if "explorer.exe" in self.x.wm_class(w) and self.x.viewable(w):
                return w
        return None


def left_out(why):
    """For a scenario inherited from the Linux run that does not apply to the Windows program:
    reported as skipped, with the reason, rather than hidden."""
    return unittest.skip(why)(lambda self: None)


class WineScenario(case.Scenario):
    """A scenario on the Windows program, run by Wine in the test run's prefix."""

    prefix = None

    # Where the pointer rests until a scenario moves it: not over the window, which Xvfb's
    # starting place (the middle of the screen) is, or the window's tooltip would cover part of
    # every picture. Qt shows a tip only once the pointer has moved since the last press; Windows
    # shows it whenever the pointer rests on the window.
    parked = (5, 5)

    def setUp(self):
        super().setUp()
        self.program = WineProgram(self.desktop, case.Config.program, self.prefix)
        # Wine 8's PulseAudio driver refills a stream that ran dry with zero bytes, a burst at
        # full scale for the 8-bit clips: the driver's, not the program's.
        self.rec.zero_fill_is_silence = True
        self.program.move_to(*self.parked)

    def shot(self, label):
        """A screenshot without the tooltip that the pointer at rest may have brought up: the
        pointer is parked first. While a clip holds the program no tooltip may go, nor be there
        (the window takes it down before it plays)."""
        if self.program.tooltips():
            self.program.move_to(*self.parked)
            self.wait_for(lambda: not self.program.tooltips(), 2)
        return super().shot(label)


def main():
    """case.main, given also --wine (the wine64 loader) and --wine-prefix."""
    p = argparse.ArgumentParser()
    p.add_argument("--wine", required=True)
    p.add_argument("--wine-prefix", required=True)
    args, rest = p.parse_known_args()
    WineScenario.prefix = Prefix(args.wine_prefix, args.wine)
    if not os.path.isdir(WineScenario.prefix.path):
        sys.exit(f"{args.wine_prefix} is not there: make it first (tests/wine/prefix.py make)")
    sys.argv[1:] = rest
    case.main()
