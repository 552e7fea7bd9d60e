"""XFCE 4.18 on the rig's Xvfb: xfwm4 as the window manager and one xfce4-panel holding only its
status tray, which is at once an XEmbed tray (_NET_SYSTEM_TRAY_S0) and, on the session bus, the
StatusNotifier watcher and host that draws the items' exported menus itself. The settings daemon
is started here, with the desktop's own HOME and XDG directories: one the bus started would not
have them."""

import os
import shutil
import subprocess
import time

from . import procs
from .session import RigError

XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"
XFCONF = "org.xfce.Xfconf"
WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"

# One panel along the top with nothing but the tray (and a spacer pushing it right): no clock,
# no task list, nothing that redraws by itself. Given, the panel asks no question on its first
# run.
_PANEL = """\
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="{size}"/>
      <property name="icon-size" type="uint" value="{icon_size}"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
"""

# XFCE's defaults (/etc/xdg/xfce4/panel/default.xml).
PANEL_SIZE = 26
ICON_SIZE = 16


class Host:
    def __init__(self, desktop):
        self.desktop = desktop
        self._xfconfd = self._xfwm4 = self._panel = None
        self.timings = {}

    def env(self):
        home = self.desktop.home
        return self.desktop.env(
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
            XDG_STATE_HOME=os.path.join(home, ".local", "state"),
            # No accessibility bus on the rig's bus: GTK would ask for one and wait.
            NO_AT_BRIDGE="1",
        )

    def _write_config(self):
        d = os.path.join(self.desktop.home, ".config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "xfce4-panel.xml"), "w") as f:
            f.write(_PANEL.format(size=PANEL_SIZE, icon_size=ICON_SIZE))

    def start(self):
        t0 = time.monotonic()
        for program, package in (
            (XFCONFD, "xfconf"),
            ("xfwm4", "xfwm4"),
            ("xfce4-panel", "xfce4-panel"),
        ):
            if not shutil.which(program):
                raise RigError(f"{program} is not installed (Debian's {package} package)")
        self._write_config()
        env = self.env()
        self._xfconfd = procs.spawn([XFCONFD], env, self.desktop.log("xfconfd"))
        self._wait(lambda: self.has_owner(XFCONF), 10, "xfconfd", "own org.xfce.Xfconf")
        self.timings["xfconfd"] = time.monotonic() - t0
        # Compositing would redraw the screen behind every screenshot.
        self._xfwm4 = procs.spawn(
            ["xfwm4", "--compositor=off", "--sm-client-disable"], env, self.desktop.log("xfwm4")
        )
        self._wait(self.desktop._wm_check_window, 10, "xfwm4", "set _NET_SUPPORTING_WM_CHECK")
        self.timings["xfwm4"] = time.monotonic() - t0
        if self.desktop.tray:
            self._panel = procs.spawn(
                ["xfce4-panel", "--sm-client-disable"], env, self.desktop.log("xfce4-panel")
            )
            self._wait(self.panel, 15, "xfce4-panel", "map its panel")
            self._wait(self.tray_owner, 15, "xfce4-panel", "own _NET_SYSTEM_TRAY_S0")
            self._wait(self._host_registered, 15, "xfce4-panel", f"register a host with {WATCHER}")
            self.timings["panel"] = time.monotonic() - t0
        return self

    def _wait(self, ready, timeout, name, what):
        proc = {"xfconfd": self._xfconfd, "xfwm4": self._xfwm4, "xfce4-panel": self._panel}[name]

        def check():
            if proc.poll() is not None:
                raise RigError(
                    f"{name} exited with {proc.returncode} before it could {what} "
                    f"(log: {self.desktop.log(name)})"
                )
            return ready()

        if not procs.wait_until(check, timeout, interval=0.02):
            raise RigError(
                f"{name} did not {what} within {timeout} s (log: {self.desktop.log(name)})"
            )

    def stop(self):
        for p in (self._panel, self._xfwm4, self._xfconfd):
            procs.stop(p, grace=1.0)
        self._panel = self._xfwm4 = self._xfconfd = None

    # --- the session bus -------------------------------------------------------------------

    def _bus(self, *args):
        """dbus-send's literal answer, or None on an error."""
        r = subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", *args],
            env=self.desktop.env(),
            capture_output=True,
            text=True,
            timeout=10,
        )
        return " ".join(r.stdout.split()) if r.returncode == 0 else None

    def has_owner(self, name):
        out = self._bus(
            "--dest=org.freedesktop.DBus",
            "/org/freedesktop/DBus",
            "org.freedesktop.DBus.NameHasOwner",
            f"string:{name}",
        )
        return out == "boolean true"

    def _watcher_property(self, name):
        return self._bus(
            f"--dest={WATCHER}",
            WATCHER_PATH,
            "org.freedesktop.DBus.Properties.Get",
            f"string:{WATCHER}",
            f"string:{name}",
        )

    def _host_registered(self):
        return self._watcher_property("IsStatusNotifierHostRegistered") == "variant boolean true"

    def items(self):
        """The items registered with the panel's watcher (their service strings)."""
        out = self._watcher_property("RegisteredStatusNotifierItems") or ""
        inner = out.partition("[")[2].rpartition("]")[0]
        return inner.split()

    # --- the X side ------------------------------------------------------------------------

    def panel(self):
        """The panel's window, once it is on the screen, or None."""
        x = self.desktop.x
        # xfwm4 frames even a dock: the panel's window is inside a frame of its own.
        for w in x.descendants(x.root):
            if "xfce4-panel" in x.wm_class(w) and x.viewable(w):
                if "_NET_WM_WINDOW_TYPE_DOCK" in x.atoms(w, "_NET_WM_WINDOW_TYPE"):
                    return w
        return None

    def tray_owner(self):
        return self.desktop.x.selection_owner("_NET_SYSTEM_TRAY_S0")

    def tray_area(self):
        """The status tray's rectangle on the screen, (x, y, width, height), or None: the plug of
        the tray plugin's own process, as wide as the icons it shows."""
        panel = self.panel()
        plugs = embedded(self.desktop.x, panel) if panel else []
        return self.desktop.x.geometry(plugs[0]) if plugs else None

    def menus(self):
        """The menus the panel has open, a submenu among them once it opens: the panel draws the
        items' menus itself, and keeps their windows in no set stacking order."""
        x = self.desktop.x
        out = []
        for w in x.tree(x.root)[1]:
            a = x.attributes(w)
            if a is None or not a.override_redirect or a.map_state != 2:
                continue
            if "wrapper-2.0" in x.wm_class(w) and "_NET_WM_WINDOW_TYPE_POPUP_MENU" in x.atoms(
                w, "_NET_WM_WINDOW_TYPE"
            ):
                out.append(w)
        return out

    def tray_icons(self):
        """XEmbed icons in the tray: the tray plugin runs in a process of its own, embedded in
        the panel as a plug, and each icon is a plug inside that one."""
        panel = self.panel()
        return embedded(self.desktop.x, panel, depth=2) if panel else []


def embedded(x, top, depth=1):
    """The viewable XEmbed clients (windows with _XEMBED_INFO) `depth` embeddings down from top,
    each counted once however many windows it has inside."""
    out = []
    stack = [(top, 0)]
    while stack:
        w, level = stack.pop()
        for child in x.tree(w)[1]:
            if not x.viewable(child):
                continue
            if x.property(child, "_XEMBED_INFO") is not None:
                if level + 1 == depth:
                    out.append(child)
                    continue
                stack.append((child, level + 1))
            else:
                stack.append((child, level))
    return out
