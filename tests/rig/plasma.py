"""KDE Plasma 5 on the rig's Xvfb: kwin_x11 as window manager and plasmashell's panel with its
system tray, a StatusNotifierItem host whose watcher is kded5's module. A private bus starts none
of a session's services, so they are started here in the session's own order, each with the
desktop's home and XDG directories, and stopped with whatever they spawned."""

import asyncio
import glob
import os
import signal
import subprocess
import time

import numpy as np
from dbus_next import Message, MessageType
from dbus_next.aio import MessageBus
from PIL import Image

from . import procs
from .session import RigError

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
LIBEXEC = "/usr/lib/x86_64-linux-gnu/libexec"
KDED_MODULES = "/usr/lib/x86_64-linux-gnu/qt5/plugins/kf5/kded"
DOCK = "_NET_WM_WINDOW_TYPE_DOCK"
MENU_TYPES = {"_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"}
# In the environment of every daemon of the desktop, and so of all they spawn: how stop() finds
# the processes that left the process groups of those it started (kioslave5 makes its own).
MARK = "BLATHERBY_RIG_PLASMA"

# The rig's plain background instead of the look-and-feel's photograph, so that screenshots show
# a window that is not painted yet as they do on the other desktops.
_WALLPAPER_SCRIPT = """\
var ds = desktops();
for (var i = 0; i < ds.length; i++) {{
    ds[i].wallpaperPlugin = "org.kde.color";
    ds[i].currentConfigGroup = ["Wallpaper", "org.kde.color", "General"];
    ds[i].writeConfig("Color", "{r},{g},{b}");
}}
"""


class Host:
    """start() brings up kwin_x11, kactivitymanagerd, kded5 and plasmashell and returns once the
    panel is mapped, the tray is the watcher's host and the wallpaper is the rig's background.
    kded5 loads only its watcher module: the others would set keyboard layouts, mount devices
    and the like. A desktop with tray=False has no kded5, so no watcher and no tray."""

    # plasmashell maps its panel 3 to 5 s after it starts on an idle machine, 12 to 33 s on a
    # busy one with two cores.
    panel_timeout = 120

    def __init__(self, desktop):
        self.desktop = desktop
        self.procs = {}
        self.timings = {}
        self.panel_window = None

    @property
    def x(self):
        return self.desktop.x

    def env(self, **extra):
        d = self.desktop
        e = d.env(
            KDE_FULL_SESSION="true",
            KDE_SESSION_VERSION="5",
            XDG_CURRENT_DESKTOP="KDE",
            XDG_SESSION_DESKTOP="KDE",
            XDG_SESSION_TYPE="x11",
            DESKTOP_SESSION="plasma",
            QT_QPA_PLATFORM="xcb",
            XDG_DATA_HOME=os.path.join(d.home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(d.home, ".cache"),
            XDG_STATE_HOME=os.path.join(d.home, ".local", "state"),
            XDG_CONFIG_DIRS="/etc/xdg",
            XDG_DATA_DIRS="/usr/local/share:/usr/share",
            # Nothing of the machine's own: no system bus (udisks, upower), no sound server.
            DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + os.path.join(d.runtime, "no-system-bus"),
            # A daemon that crashes says so in its log, with no crash dialog (drkonqi).
            KDE_DEBUG="1",
            **{MARK: d.dir},
        )
        # The desktop's own sounds stay out of the recording: only the program plays there.
        e.update(d.sound.isolation())
        e["PULSE_SERVER"] = "unix:" + os.path.join(d.runtime, "no-sound-for-the-desktop")
        e.update(extra)
        return e

    # --- start and stop --------------------------------------------------------------------

    def _write_config(self):
        home = self.desktop.home
        config = os.path.join(home, ".config")
        for sub in (".config", ".local/share", ".local/state", ".cache"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        modules = sorted(
            os.path.basename(p)[: -len(".so")]
            for p in glob.glob(os.path.join(KDED_MODULES, "*.so"))
        )
        with open(os.path.join(config, "kded5rc"), "w") as f:
            for m in modules:
                f.write(f"[Module-{m}]\nautoload={str(m == 'statusnotifierwatcher').lower()}\n\n")
        with open(os.path.join(config, "kwinrc"), "w") as f:
            f.write("[Compositing]\nEnabled=false\n")

    def _spawn(self, name, argv, **extra):
        self.procs[name] = procs.spawn(argv, self.env(**extra), self.desktop.log(name))

    def _wait(self, what, predicate, names, timeout, interval=0.1):
        def ready():
            for n in names:
                p = self.procs[n]
                if p.poll() is not None:
                    raise RigError(
                        f"{n} exited with {p.returncode} while the rig waited for {what} "
                        f"(log: {self.desktop.log(n)})"
                    )
            return predicate()

        found = procs.wait_until(ready, timeout, interval)
        if not found:
            logs = ", ".join(self.desktop.log(n) for n in names)
            raise RigError(f"expected {what} within {timeout} s; none (logs: {logs})")
        return found

    def _lap(self, name, t0):
        self.timings[name] = round(time.monotonic() - t0, 2)

    def start(self):
        t0 = time.monotonic()
        procs.on_exit(self._kill_leftovers)
        self._write_config()
        # With compositing (llvmpipe) the screen image lacks the title bars.
        self._spawn("kwin_x11", ["kwin_x11"], KWIN_COMPOSE="N")
        self._wait("kwin_x11's _NET_SUPPORTING_WM_CHECK", self._wm_check, ["kwin_x11"], 30)
        self._lap("kwin_x11", t0)
        # plasmashell loads no layout without the activity manager.
        self._spawn("kactivitymanagerd", [os.path.join(LIBEXEC, "kactivitymanagerd")])
        self._wait(
            "org.kde.ActivityManager on the bus",
            lambda: self.has_owner("org.kde.ActivityManager"),
            ["kactivitymanagerd"],
            30,
        )
        self._lap("kactivitymanagerd", t0)
        if self.desktop.tray:
            self._spawn("kded5", ["kded5"])
            self._wait(f"kded5's {WATCHER}", lambda: self.has_owner(WATCHER), ["kded5"], 30)
            self._lap("kded5", t0)
        # What the tray asks of items' menus, kept with a failure's logs: it tells a click that
        # never reached the program from a menu the program was asked for.
        self._spawn("dbusmenu", ["dbus-monitor", "--session", "interface='com.canonical.dbusmenu'"])
        self._spawn("plasmashell", ["plasmashell", "--no-respawn"], QT_QUICK_BACKEND="software")
        self.panel_window = self._wait(
            "plasmashell's panel (a DOCK window) mapped",
            self.panel,
            ["plasmashell"],
            self.panel_timeout,
        )
        self._lap("panel", t0)
        if self.desktop.tray:
            self._wait(
                "plasmashell's tray registered as the watcher's host",
                self.host_registered,
                ["plasmashell", "kded5"],
                60,
            )
            self._lap("tray", t0)
        self._set_wallpaper()
        self._lap("wallpaper", t0)
        return self

    def _set_wallpaper(self, timeout=30):
        from .desktop import BACKGROUND as bg  # desktop.py imports this module

        script = _WALLPAPER_SCRIPT.format(r=bg[0], g=bg[1], b=bg[2])
        sent = [0.0]

        def plain():
            # The desktop's containment may come a little after the panel: ask again until the
            # screen shows the colour.
            if time.monotonic() - sent[0] > 3:
                self._dbus(
                    "org.kde.plasmashell",
                    "/PlasmaShell",
                    "org.kde.PlasmaShell.evaluateScript",
                    "string:" + script,
                )
                sent[0] = time.monotonic()
            return self.x.grab(4, 4, 1, 1).getpixel((0, 0)) == bg

        self._wait("the desktop painted in the rig's background", plain, ["plasmashell"], timeout)

    def stop(self):
        # The shell first, the window manager last, as a session ends.
        for name in ("dbusmenu", "plasmashell", "kded5", "kactivitymanagerd", "kwin_x11"):
            p = self.procs.pop(name, None)
            if p is not None:
                procs.stop(p, grace=3.0)
        self._kill_leftovers()
        self.panel_window = None

    def _kill_leftovers(self):
        for pid in self.leftovers():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def leftovers(self):
        """Processes still running with this desktop's mark in their environment."""
        mark = f"{MARK}={self.desktop.dir}".encode()
        out = []
        for d in os.listdir("/proc"):
            if not d.isdigit() or int(d) == os.getpid():
                continue
            try:
                with open(f"/proc/{d}/environ", "rb") as f:
                    env = f.read().split(b"\0")
            except OSError:
                continue
            if mark in env:
                out.append(int(d))
        return out

    # --- the bus ---------------------------------------------------------------------------

    def _dbus(self, dest, path, method, *args):
        """The reply of dbus-send (--print-reply=literal), or None on an error or no answer: a
        daemon still starting (kded5 loading its modules) may not answer for seconds, which the
        callers' waits allow for."""
        r = subprocess.run(
            [
                "dbus-send",
                f"--bus={self.desktop.bus.address}",
                "--print-reply=literal",
                "--reply-timeout=5000",
                f"--dest={dest}",
                path,
                method,
                *args,
            ],
            env=self.desktop.env(),
            capture_output=True,
            text=True,
            timeout=10,
        )
        return r.stdout.strip() if r.returncode == 0 else None

    def has_owner(self, name):
        reply = self._dbus(
            "org.freedesktop.DBus",
            "/org/freedesktop/DBus",
            "org.freedesktop.DBus.NameHasOwner",
            f"string:{name}",
        )
        return reply == "boolean true"

    def _watcher_property(self, name):
        return self._dbus(
            WATCHER,
            WATCHER_PATH,
            "org.freedesktop.DBus.Properties.Get",
            f"string:{WATCHER}",
            f"string:{name}",
        )

    def host_registered(self):
        reply = self._watcher_property("IsStatusNotifierHostRegistered") or ""
        return reply.split() == ["variant", "boolean", "true"]

    def items(self):
        """The items registered with the watcher, "bus name/object path" each."""
        out = self._watcher_property("RegisteredStatusNotifierItems") or ""
        return out.partition("[")[2].rpartition("]")[0].split()

    def item_of(self, pid):
        """The registered item of the process pid, or None."""
        for item in self.items():
            owner = self._dbus(
                "org.freedesktop.DBus",
                "/org/freedesktop/DBus",
                "org.freedesktop.DBus.GetConnectionUnixProcessID",
                "string:" + item.split("/", 1)[0],
            )
            if owner == f"uint32 {pid}":
                return item
        return None

    def item_icons(self, item, timeout=5):
        """The item's IconPixmap as RGBA images, largest first."""
        name, path = item.split("/", 1)

        async def get():
            bus = await MessageBus(bus_address=self.desktop.bus.address).connect()
            try:
                return await bus.call(
                    Message(
                        destination=name,
                        path="/" + path,
                        interface="org.freedesktop.DBus.Properties",
                        member="Get",
                        signature="ss",
                        body=[ITEM, "IconPixmap"],
                    )
                )
            finally:
                bus.disconnect()
                await bus.wait_for_disconnect()
                # dbus-next shuts the socket down but leaves it open.
                bus._sock.close()

        reply = asyncio.run(asyncio.wait_for(get(), timeout))
        if reply.message_type == MessageType.ERROR:
            raise RigError(f"IconPixmap of {item}: {reply.error_name} {reply.body}")
        icons = []
        for w, h, data in reply.body[0].value:
            argb = np.frombuffer(bytes(data), np.uint8).reshape(h, w, 4)
            icons.append(Image.fromarray(argb[:, :, [1, 2, 3, 0]].copy(), "RGBA"))
        return sorted(icons, key=lambda i: -i.size[0])

    # --- the screen ------------------------------------------------------------------------

    def _wm_check(self):
        ids = self.x.cardinals(self.x.root, "_NET_SUPPORTING_WM_CHECK")
        return bool(ids) and self.x.cardinals(ids[0], "_NET_SUPPORTING_WM_CHECK") == ids[:1]

    def shell_windows(self):
        p = self.procs.get("plasmashell")
        if p is None:
            return []
        return [
            w
            for w in self.x.descendants(self.x.root)
            if self.x.cardinals(w, "_NET_WM_PID")[:1] == [p.pid]
        ]

    def panel(self):
        """plasmashell's panel once it is on the screen, or None: a mapped DOCK window the
        width of the screen (plasmashell keeps other, unmapped dock windows for its popups)."""
        for w in self.shell_windows():
            if DOCK not in self.x.atoms(w, "_NET_WM_WINDOW_TYPE") or not self.x.viewable(w):
                continue
            g = self.x.geometry(w)
            if g and g[2] == self.desktop.screen[0]:
                return w
        return None

    def menus(self):
        """plasmashell's open menus (the tray's drawing of an item's menu), outermost first."""
        mine = set(self.shell_windows())
        out = []
        for w in self.x.tree(self.x.root)[1]:
            if w not in mine:
                continue
            a = self.x.attributes(w)
            if a is None or a.map_state != 2 or not a.override_redirect:
                continue
            if MENU_TYPES & set(self.x.atoms(w, "_NET_WM_WINDOW_TYPE")):
                out.append(w)
        return out

    def find_icon(self, icons, shot):
        """Where the panel in shot shows one of the icons (RGBA, largest first) as it is:
        (x, y, width, height) on the screen, or None. Plasma draws an icon of its tray's size
        unscaled, so every opaque pixel of it is on the screen as it was sent."""
        if self.panel_window is None:
            return None
        px, py, pw, ph = self.x.geometry(self.panel_window)
        panel = np.asarray(shot.region((px, py, pw, ph))).astype(np.int16)
        for icon in icons:
            found = _locate(panel, np.asarray(icon).astype(np.int16))
            if found:
                return px + found[0], py + found[1], icon.size[0], icon.size[1]
        return None

    def tray_owner(self):
        """The panel holding the tray while the tray is the watcher's host, else 0."""
        return (self.panel_window or 0) if self.host_registered() else 0

    def tray_icons(self):
        """A StatusNotifierItem host draws its icons itself: no window is embedded."""
        return []


def _locate(haystack, needle, tolerance=2):
    """The first (x, y) in haystack (H x W x 3) where every opaque pixel of needle (h x w x 4)
    shows within tolerance, or None."""
    h, w = needle.shape[:2]
    height, width = haystack.shape[0] - h + 1, haystack.shape[1] - w + 1
    if height <= 0 or width <= 0:
        return None
    ys, xs = np.nonzero(needle[:, :, 3] == 255)
    if not len(ys):
        return None
    worst = np.zeros((height, width), np.int16)
    for y, x in zip(ys, xs):
        d = np.abs(haystack[y : y + height, x : x + width] - needle[y, x, :3]).max(axis=2)
        np.maximum(worst, d, out=worst)
    hits = np.argwhere(worst <= tolerance)
    return (int(hits[0][1]), int(hits[0][0])) if len(hits) else None
