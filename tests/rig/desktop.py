"""A private desktop for one test run: a session bus, a sound server with a null sink and a
recorder on that sink's monitor, and one desktop: "icewm" (Xvfb, icewm as window manager, taskbar
and tray host), "mutter" (GNOME's compositor, headless, with XWayland; no tray), or one of the
desktops in HOSTS, each on Xvfb with its own window manager and tray host from its own module.
Nothing is shared with the user's session: own display number, own runtime and home directories,
own bus and sound socket."""

import glob
import os
import re
import time

from . import plasma
from . import procs
from . import trayer
from . import xfce
from .bus import SessionBus
from .session import RigError, Session
from .sound import sound_server
from .xlib import Display

# Desktops written by others, each a module with a class Host(desktop): start() once Xvfb and the
# bus are up, stop(), tray_owner() and tray_icons() as below.
HOSTS = {}
HOSTS["xfce"] = xfce.Host
HOSTS["trayer"] = trayer.Host
HOSTS["plasma"] = plasma.Host
KINDS = ("icewm", "mutter") + tuple(HOSTS)
# The kinds that come with a tray host.
TRAY_KINDS = ("icewm",) + tuple(HOSTS)

SCREEN = (1024, 768)
BACKGROUND = (0x3A, 0x5A, 0x7A)

# Quick to start and quiet: no clock, monitors or mailbox redrawing the taskbar, no delays.
_ICEWM_PREFERENCES = """\
TaskBarShowTray={tray}
TaskBarEnableSystemTray={tray}
TaskBarShowWindows=1
TaskBarShowAllWindows=0
TaskBarShowClock=0
TaskBarShowAPMStatus=0
TaskBarShowAPMAuto=0
TaskBarShowCPUStatus=0
TaskBarShowMEMStatus=0
TaskBarShowNetStatus=0
TaskBarShowMailboxStatus=0
TaskBarShowWorkspaces=0
TaskBarShowShowDesktopButton=0
TaskBarShowWindowListMenu=0
TaskBarShowCollapseButton=0
TaskBarShowStartMenu=1
TaskBarAutoHide=0
TaskBarAtTop=0
ShowTaskBar=1
ClickToFocus=1
FocusOnMap=1
FocusOnAppRaise=1
RequestFocusOnAppRaise=1
FocusOnMapTransient=1
DelayPointerFocus=0
PointerFocusDelay=0
AutoRaiseDelay=0
ToolTipDelay=0
MenuActivateDelay=0
SubmenuMenuActivateDelay=0
EdgeSwitch=0
ShowWelcome=0
ShowThemesMenu=0
ShowProgramsMenu=0
ShowHelp=0
ShowSettingsMenu=0
ShowFocusModeMenu=0
AutoReloadMenus=0
SupportSemitransparency=0
Theme="default/default.theme"
"""


# The program asks for no close function in its Motif hints (no caption buttons), which icewm
# also reads as "Alt+F4 may not close it"; a person's Alt+F4 must still reach the program.
_ICEWM_WINOPTIONS = """\
blatherby.fClose: 1
"""


class Desktop(Session):
    """Start with start(), end with stop() (also done at exit and on SIGINT/SIGTERM)."""

    def __init__(self, tray=True, sound="pulseaudio", kind="icewm", screen=SCREEN):
        super().__init__("blatherby-rig-")
        if kind not in KINDS:
            raise RigError(f"no desktop kind {kind!r}; the rig has {', '.join(KINDS)}")
        if kind not in TRAY_KINDS and tray:
            raise RigError(f"the {kind} desktop has no tray: ask for tray=False")
        self.kind = kind
        self.tray = tray
        self.screen = screen
        self.sound = sound_server(sound, self)
        self.bus = SessionBus(self)
        self.display_name = None
        self.xauthority = None
        self.wayland_display = None
        self.x = None
        self.recorder = None
        self._xvfb = self._wm = None
        self.host = HOSTS[kind](self) if kind in HOSTS else None
        self.timings = {}

    def env(self, **extra):
        """The session's clean environment with this desktop's display, bus and sound server."""
        e = super().env()
        if self.display_name:
            e["DISPLAY"] = self.display_name
        if self.xauthority:
            e["XAUTHORITY"] = self.xauthority
        if self.wayland_display:
            e["WAYLAND_DISPLAY"] = self.wayland_display
        e.update(self.bus.env())
        if self.sound.proc:
            e.update(self.sound.address())
        e.update(extra)
        return e

    # --- start and stop --------------------------------------------------------------------

    def start(self):
        t0 = time.monotonic()
        try:
            self.sound.start()
            self.bus.start()
            if self.kind == "mutter":
                self._start_mutter()
                self.timings["wm"] = time.monotonic() - t0
            elif self.host:
                self._start_xvfb()
                self.timings["xvfb"] = time.monotonic() - t0
                self.host.start()
                self.timings["wm"] = time.monotonic() - t0
            else:
                self._start_xvfb()
                self.timings["xvfb"] = time.monotonic() - t0
                self._start_wm(self.tray)
                self.timings["wm"] = time.monotonic() - t0
            self.sound.wait_ready()
            self.recorder = self.sound.record()
            self.timings["sound"] = time.monotonic() - t0
        except BaseException:
            self.stop()
            raise
        self.timings["total"] = time.monotonic() - t0
        return self

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        self.remove()

    def stop(self):
        """Stops every process of the rig; the logs and the recording stay until remove()."""
        if self.recorder:
            self.recorder.close()
        if self.host:
            self.host.stop()
        if self.x is not None:
            # Closed while the server is still there to take it.
            try:
                self.x.close()
            except Exception:
                pass
        procs.stop(self._wm)
        self.sound.stop()
        procs.stop(self._xvfb)
        self.bus.stop()
        self._wm = self._xvfb = None
        self.x = None

    def server_pids(self):
        """The X server's, the window manager's (with its tray), the bus's and the sound server's
        processes that are running."""
        running = [self._xvfb, self._wm, self.bus.proc, self.sound.proc]
        return [p.pid for p in running if p is not None and p.poll() is None]

    def _start_xvfb(self):
        r, w = os.pipe()
        try:
            self._xvfb = procs.spawn(
                [
                    "Xvfb",
                    "-displayfd",
                    str(w),
                    "-screen",
                    "0",
                    f"{self.screen[0]}x{self.screen[1]}x24",
                    "-nolisten",
                    "tcp",
                    "-noreset",
                    "+extension",
                    "XTEST",
                ],
                self.env(),
                self.log("xvfb"),
                pass_fds=(w,),
            )
        finally:
            os.close(w)
        with os.fdopen(r) as f:
            line = f.readline().strip()
        if not line.isdigit():
            raise RigError(f"Xvfb did not report a display number (log: {self.log('xvfb')})")
        self.display_name = ":" + line
        self.x = Display(self.display_name)
        # Not black, so a black window stands out in screenshots.
        self.x.paint_root(BACKGROUND)

    def _start_mutter(self, timeout=15):
        env = self.env()
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"):
            env.pop(name, None)
        self._wm = procs.spawn(
            [
                "mutter",
                "--headless",
                "--virtual-monitor",
                f"{self.screen[0]}x{self.screen[1]}",
                "--wayland",
            ],
            env,
            self.log("mutter"),
        )

        def announced():
            if self._wm.poll() is not None:
                raise RigError(
                    f"mutter exited with {self._wm.returncode} (log: {self.log('mutter')})"
                )
            with open(self.log("mutter"), errors="replace") as f:
                text = f.read()
            x11 = re.search(r"Using public X11 display (:\d+)", text)
            wl = re.search(r"Using Wayland display name '([^']+)'", text)
            auth = glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*"))
            return x11 and wl and auth and (x11.group(1), wl.group(1), auth[0])

        found = procs.wait_until(announced, timeout, interval=0.05)
        if not found:
            raise RigError(
                f"mutter named no X11 and Wayland display in {timeout} s "
                f"(log: {self.log('mutter')})"
            )
        self.display_name, self.wayland_display, self.xauthority = found

        # XWayland may start on the first X client only, and answer a little later.
        def connected():
            try:
                return Display(
                    self.display_name, self.xauthority, rootless=True, background=BACKGROUND
                )
            except OSError:
                return None

        self.x = procs.wait_until(connected, timeout, interval=0.1)
        if self.x is None:
            raise RigError(f"XWayland on {self.display_name} took no connection in {timeout} s")
        if not procs.wait_until(self._wm_check_window, timeout):
            raise RigError(f"mutter set no _NET_SUPPORTING_WM_CHECK in {timeout} s")

    def _write_icewm_prefs(self, tray):
        d = os.path.join(self.home, ".icewm")
        os.makedirs(d, exist_ok=True)
        name = (
            "preferences" if tray == self.tray else f"preferences-{'tray' if tray else 'no-tray'}"
        )
        path = os.path.join(d, name)
        with open(path, "w") as f:
            f.write(_ICEWM_PREFERENCES.format(tray=int(tray)))
        with open(os.path.join(d, "winoptions"), "w") as f:
            f.write(_ICEWM_WINOPTIONS)
        return path

    def _start_wm(self, tray, replace=False):
        prefs = self._write_icewm_prefs(tray)
        argv = ["icewm", "-c", prefs]
        if replace:
            argv.append("--replace")
        # Read before the new one starts: it may have put its own in place by the time the
        # rig next looks.
        before = self._wm_check_window() if self._wm else None
        self._wm = procs.spawn(
            argv,
            self.env(ICEWM_PRIVCFG=os.path.dirname(prefs)),
            self.log(("icewm-tray" if tray else "icewm-no-tray") if replace else "icewm"),
        )
        self._wait_wm(before)
        if tray:
            self._wait_tray()

    def start_tray_host(self):
        """Replaces the tray-less window manager by one with a tray (a tray host appearing late)."""
        self.set_tray(True)

    def set_tray(self, tray):
        """Replaces icewm by one with its tray on or off: the XEmbed tray host comes or goes."""
        if self.kind != "icewm":
            raise RigError(f"the {self.kind} desktop has no tray to switch")
        old = self._wm
        self._start_wm(tray, replace=True)
        if old is not None:
            procs.stop(old, grace=1.0)
        if not tray and not procs.wait_until(lambda: not self.tray_owner(), 5):
            raise RigError("_NET_SYSTEM_TRAY_S0 still has an owner 5 s after icewm's tray went")

    def _wm_check_window(self):
        ids = self.x.cardinals(self.x.root, "_NET_SUPPORTING_WM_CHECK")
        if not ids:
            return None
        own = self.x.cardinals(ids[0], "_NET_SUPPORTING_WM_CHECK")
        return ids[0] if own == ids[:1] else None

    def _wait_wm(self, before):
        """Waits for a window manager whose check window is not `before` (the last one's)."""

        def ready():
            if self._wm.poll() is not None:
                raise RigError(
                    f"icewm exited with {self._wm.returncode} (log: {self.log('icewm')})"
                )
            w = self._wm_check_window()
            return (
                w and w != before and self.x.cardinals(self.x.root, "_NET_CLIENT_LIST") is not None
            )

        if not procs.wait_until(ready, 10):
            # Which of the two it lacked, to tell a window manager that never came from one that
            # came but lists no clients.
            raise RigError(
                "the window manager did not set _NET_SUPPORTING_WM_CHECK and _NET_CLIENT_LIST "
                f"in 10 s: check window {self._wm_check_window()} (before {before}), client "
                f"list {self.x.cardinals(self.x.root, '_NET_CLIENT_LIST')}"
            )
        # The taskbar is the last thing icewm maps; wait for it so its tray is really there.
        if not procs.wait_until(self.taskbar, 10):
            raise RigError("the icewm taskbar did not appear in 10 s")

    def tray_owner(self):
        """The XEmbed tray host's selection window, or 0."""
        if self.host:
            return self.host.tray_owner()
        return self.x.selection_owner("_NET_SYSTEM_TRAY_S0")

    def _wait_tray(self):
        if not procs.wait_until(self.tray_owner, 10):
            raise RigError("no owner of _NET_SYSTEM_TRAY_S0 after 10 s")

    # --- what the window manager shows -----------------------------------------------------

    def _find(self, pred):
        for w in self.x.descendants(self.x.root):
            if pred(w):
                return w
        return None

    def taskbar(self):
        """icewm's taskbar window, once it is on the screen, or None."""
        return self._find(lambda w: "TaskBar" in self.x.wm_class(w) and self.x.viewable(w))

    def task_buttons(self):
        """The task buttons on the taskbar: icewm makes each a child window of its task pane."""
        pane = self._find(lambda w: self.x.name(w) == "TaskPane")
        if pane is None:
            return []
        return [w for w in self.x.tree(pane)[1] if self.x.viewable(w)]

    def tray_icons(self):
        """Windows embedded in the tray host, whoever owns _NET_SYSTEM_TRAY_S0."""
        if self.host:
            return self.host.tray_icons()
        tray = self._find(lambda w: self.x.name(w) == "SystemTray")
        if tray is None:
            return []
        return [w for w in self.x.descendants(tray) if self.x.viewable(w)]

    def client_list(self):
        return self.x.cardinals(self.x.root, "_NET_CLIENT_LIST")
