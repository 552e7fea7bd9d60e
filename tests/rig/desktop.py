"""A private desktop for one test run: Xvfb, icewm (window manager, taskbar and tray host), a
session bus, a sound server with a null sink, and a recorder on that sink's monitor. Nothing is
shared with the user's session: own display number, own runtime and home directories, own bus and
sound socket."""

import os
import time

from . import procs
from .bus import SessionBus
from .session import RigError, Session
from .sound import sound_server
from .xlib import Display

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

    def __init__(self, tray=True, sound="pulseaudio"):
        super().__init__("blatherby-rig-")
        self.tray = tray
        self.sound = sound_server(sound, self)
        self.bus = SessionBus(self)
        self.display_name = None
        self.x = None
        self.recorder = None
        self._xvfb = self._wm = None
        self.timings = {}

    def env(self, **extra):
        """The session's clean environment with this desktop's display, bus and sound server."""
        e = super().env()
        if self.display_name:
            e["DISPLAY"] = self.display_name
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
        procs.stop(self._wm)
        self.sound.stop()
        procs.stop(self._xvfb)
        self.bus.stop()
        self._wm = self._xvfb = None
        # The server is gone: the connection is dropped, not closed.
        self.x = None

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
                    f"{SCREEN[0]}x{SCREEN[1]}x24",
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

    def _write_icewm_prefs(self, tray):
        d = os.path.join(self.home, ".icewm")
        os.makedirs(d, exist_ok=True)
        path = os.path.join(d, "preferences" if tray == self.tray else f"preferences-{tray}")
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
        old = self._wm
        self._wm = procs.spawn(
            argv,
            self.env(ICEWM_PRIVCFG=os.path.dirname(prefs)),
            self.log("icewm-tray" if replace else "icewm"),
        )
        self._wait_wm(old)
        if tray:
            self._wait_tray()

    def start_tray_host(self):
        """Replaces the tray-less window manager by one with a tray (a tray host appearing late)."""
        old = self._wm
        self._start_wm(True, replace=True)
        if old is not None:
            procs.stop(old, grace=1.0)

    def _wm_check_window(self):
        ids = self.x.cardinals(self.x.root, "_NET_SUPPORTING_WM_CHECK")
        if not ids:
            return None
        own = self.x.cardinals(ids[0], "_NET_SUPPORTING_WM_CHECK")
        return ids[0] if own == ids[:1] else None

    def _wait_wm(self, old_process=None):
        before = self._wm_check_window() if old_process else None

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
            raise RigError("the window manager did not set _NET_SUPPORTING_WM_CHECK in 10 s")
        # The taskbar is the last thing icewm maps; wait for it so its tray is really there.
        if not procs.wait_until(self.taskbar, 10):
            raise RigError("the icewm taskbar did not appear in 10 s")

    def tray_owner(self):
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
        tray = self._find(lambda w: self.x.name(w) == "SystemTray")
        if tray is None:
            return []
        return [w for w in self.x.descendants(tray) if self.x.viewable(w)]

    def client_list(self):
        return self.x.cardinals(self.x.root, "_NET_CLIENT_LIST")
