"""The few X calls the rig needs: properties, selection owners, the window tree, geometry, the
pointer and the focus, client messages (python3-xlib), and screen grabs (Pillow). Windows are
plain ids, as xdotool and xprop take them."""

import os
import threading
import time

from PIL import Image, ImageGrab
from Xlib import X, display, error
from Xlib.protocol import display as protocol_display
from Xlib.protocol import event

IS_VIEWABLE = X.IsViewable

# python3-xlib reads XAUTHORITY from the environment as it connects, and files the events of the
# server's extensions in one table for every connection: two servers whose extensions number
# their events differently (Xvfb, XWayland) break the second connection. Each connection gets a
# table of its own, made under this lock.
_connect_lock = threading.Lock()


def _id(resource):
    """A reply's window (or None, or X.NONE) as an id; 0 for none."""
    return resource if isinstance(resource, int) else resource.id


def _connect(name, xauthority):
    with _connect_lock:
        saved = os.environ.get("XAUTHORITY")
        if xauthority is not None:
            os.environ["XAUTHORITY"] = xauthority
        table = protocol_display.Display.event_classes = event.event_class.copy()
        try:
            d = display.Display(name)
        finally:
            if saved is None:
                os.environ.pop("XAUTHORITY", None)
            else:
                os.environ["XAUTHORITY"] = saved
        d.display.event_classes = table
        return d


class Display:
    """One connection to an X server; every call is synchronous. A rootless server (XWayland)
    has nothing on its root window: its screen is composed from the windows, on background."""

    def __init__(self, name, xauthority=None, rootless=False, background=(0, 0, 0)):
        self._name = name
        self._xauthority = xauthority
        self.rootless = rootless
        self.background = background
        try:
            self._d = _connect(name, xauthority)
        except (error.DisplayError, error.ConnectionClosedError, OSError) as e:
            raise OSError(f"cannot open X display {name}: {e}") from e
        # Windows come and go while the rig looks at them: an error from a request that has no
        # reply (a message to a window just destroyed) is no fault of the test.
        self._d.set_error_handler(lambda *_: None)
        self.root = self._d.screen().root.id
        self._atoms = {}
        self._names = {}

    def close(self):
        if self._d:
            self._d.close()
            self._d = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _window(self, wid):
        return self._d.create_resource_object("window", wid)

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self._d.intern_atom(name)
        return self._atoms[name]

    def atom_name(self, atom):
        if atom not in self._names:
            try:
                self._names[atom] = self._d.get_atom_name(atom)
            except error.XError:
                return f"<atom {atom}>"
        return self._names[atom]

    def sync(self):
        self._d.sync()

    def selection_owner(self, name):
        return _id(self._d.get_selection_owner(self.atom(name)))

    def property(self, window, name):
        """(type name, values) or None: values are ints for format 32/16, bytes for format 8."""
        try:
            p = self._window(window).get_full_property(self.atom(name), X.AnyPropertyType)
        except error.XError:
            return None
        if p is None:
            return None
        values = p.value if p.format == 8 else list(p.value)
        return self.atom_name(p.property_type), values

    def cardinals(self, window, name):
        p = self.property(window, name)
        return [] if p is None or isinstance(p[1], bytes) else p[1]

    def atoms(self, window, name):
        return [self.atom_name(a) for a in self.cardinals(window, name)]

    def text(self, window, name):
        p = self.property(window, name)
        if p is None or not isinstance(p[1], bytes):
            return None
        return p[1].decode("utf-8", "replace")

    def wm_class(self, window):
        p = self.property(window, "WM_CLASS")
        if p is None or not isinstance(p[1], bytes):
            return []
        return [s.decode("latin-1") for s in p[1].split(b"\0") if s]

    def name(self, window):
        n = self.text(window, "_NET_WM_NAME")
        return n if n is not None else self.text(window, "WM_NAME")

    def tree(self, window):
        """(parent, children bottom to top)."""
        try:
            r = self._window(window).query_tree()
        except error.XError:
            return None, []
        return _id(r.parent), [c.id for c in r.children]

    def descendants(self, window):
        out = []
        stack = [window]
        while stack:
            w = stack.pop()
            _, kids = self.tree(w)
            out.extend(kids)
            stack.extend(kids)
        return out

    def attributes(self, window):
        """The window's attributes (map_state, override_redirect, ...), or None."""
        try:
            return self._window(window).get_attributes()
        except error.XError:
            return None

    def viewable(self, window):
        a = self.attributes(window)
        return a is not None and a.map_state == IS_VIEWABLE

    def geometry(self, window):
        """(x, y, width, height) of the window's inside, in root coordinates, or None."""
        try:
            w = self._window(window)
            g = w.get_geometry()
            at = self._window(self.root).translate_coords(w, 0, 0)
        except error.XError:
            return None
        return at.x, at.y, g.width, g.height

    def pointer(self):
        p = self._window(self.root).query_pointer()
        return p.root_x, p.root_y

    def paint_root(self, rgb):
        """A solid desktop background (24-bit TrueColor), as xsetroot -solid would set it."""
        r, g, b = rgb
        root = self._window(self.root)
        root.change_attributes(background_pixel=(r << 16) | (g << 8) | b)
        root.clear_area()
        self.sync()

    def focus(self):
        return _id(self._d.get_input_focus().focus)

    def client_message(self, window, message_type, data, target=None, mask=0):
        """Sends a format-32 ClientMessage about window to target (the window itself by default)."""
        longs = (list(data[:5]) + [0] * 5)[:5]
        ev = event.ClientMessage(
            window=self._window(window), client_type=self.atom(message_type), data=(32, longs)
        )
        self._window(target if target is not None else window).send_event(ev, event_mask=mask)
        self.sync()

    def watch_maps(self):
        """A MapWatch on this server, started: see there."""
        return MapWatch(self._name, self._xauthority)

    def grab(self, x, y, width, height):
        """The root window's rectangle as a PIL RGB image (what is on the screen)."""
        if not self.rootless:
            return ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=self._name)
        canvas = Image.new("RGB", (width, height), self.background)
        for w in self.tree(self.root)[1]:
            self._paste(canvas, w, -x, -y)
        return canvas

    def _paste(self, canvas, wid, dx, dy):
        """Paints wid and its viewable descendants, bottom to top, each from its own contents:
        an image of a window is undefined where a child of another depth covers it."""
        a = self.attributes(wid)
        if a is None or a.map_state != IS_VIEWABLE or a.win_class == X.InputOnly:
            return
        w = self._window(wid)
        try:
            g = w.get_geometry()
            if g.depth in (24, 32):
                im = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
                canvas.paste(
                    Image.frombytes("RGB", (g.width, g.height), im.data, "raw", "BGRX"),
                    (dx + g.x + g.border_width, dy + g.y + g.border_width),
                )
        except error.XError:
            return
        for child in self.tree(wid)[1]:
            self._paste(canvas, child, dx + g.x + g.border_width, dy + g.y + g.border_width)


class MapWatch:
    """Every window mapped on the root from now on that passes the window manager by (menus and
    tooltips are override-redirect), with its WM_CLASS and _NET_WM_WINDOW_TYPE as read when its
    map is seen: a menu that opens and closes between two looks at the screen is not missed. On a
    connection of its own, read in a thread of its own until stop()."""

    def __init__(self, name, xauthority=None):
        self._d = _connect(name, xauthority)
        self._d.set_error_handler(lambda *_: None)
        self._d.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._d.sync()
        self.maps = []  # (time.monotonic(), window id, WM_CLASS strings, window type names)
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _read(self, window, name, kind):
        try:
            p = window.get_full_property(self._d.intern_atom(name), kind)
        except error.XError:
            return None
        return p.value if p is not None else None

    def _run(self):
        while not self._stopped.is_set():
            while self._d.pending_events():
                e = self._d.next_event()
                if e.type != X.MapNotify or not e.override:
                    continue
                w = e.window
                cls = self._read(w, "WM_CLASS", X.AnyPropertyType)
                types = self._read(w, "_NET_WM_WINDOW_TYPE", X.AnyPropertyType)
                self.maps.append(
                    (
                        time.monotonic(),
                        w.id,
                        [c.decode("latin-1") for c in cls.split(b"\0") if c] if cls else [],
                        [self._d.get_atom_name(t) for t in types] if types is not None else [],
                    )
                )
            time.sleep(0.005)

    def stop(self):
        """Stops watching (again: nothing more) and returns the maps seen."""
        if not self._stopped.is_set():
            self._stopped.set()
            self._thread.join(5)
            self._d.close()
        return self.maps
