"""The few Xlib calls the rig needs, through ctypes: properties, selection owners, the window
tree, client messages and screen grabs. No extra Python package, and no fork per query."""

import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", Window),
        ("message_type", Atom),
        ("format", ctypes.c_int),
        ("l", ctypes.c_long * 5),
    ]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _WindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("border_width", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p),
        ("root", Window),
        ("c_class", ctypes.c_int),
        ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


def _sig(name, restype, *argtypes):
    fn = getattr(_x11, name)
    fn.restype = restype
    fn.argtypes = list(argtypes)
    return fn


_XOpenDisplay = _sig("XOpenDisplay", ctypes.c_void_p, ctypes.c_char_p)
_XCloseDisplay = _sig("XCloseDisplay", ctypes.c_int, ctypes.c_void_p)
_XDefaultRootWindow = _sig("XDefaultRootWindow", Window, ctypes.c_void_p)
_XInternAtom = _sig("XInternAtom", Atom, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int)
_XGetAtomName = _sig("XGetAtomName", ctypes.c_void_p, ctypes.c_void_p, Atom)
_XFree = _sig("XFree", ctypes.c_int, ctypes.c_void_p)
_XGetSelectionOwner = _sig("XGetSelectionOwner", Window, ctypes.c_void_p, Atom)
_XGetWindowProperty = _sig(
    "XGetWindowProperty",
    ctypes.c_int,
    ctypes.c_void_p,
    Window,
    Atom,
    ctypes.c_long,
    ctypes.c_long,
    ctypes.c_int,
    Atom,
    ctypes.POINTER(Atom),
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_void_p),
)
_XQueryTree = _sig(
    "XQueryTree",
    ctypes.c_int,
    ctypes.c_void_p,
    Window,
    ctypes.POINTER(Window),
    ctypes.POINTER(Window),
    ctypes.POINTER(ctypes.POINTER(Window)),
    ctypes.POINTER(ctypes.c_uint),
)
_XGetWindowAttributes = _sig(
    "XGetWindowAttributes", ctypes.c_int, ctypes.c_void_p, Window, ctypes.POINTER(_WindowAttributes)
)
_XTranslateCoordinates = _sig(
    "XTranslateCoordinates",
    ctypes.c_int,
    ctypes.c_void_p,
    Window,
    Window,
    ctypes.c_int,
    ctypes.c_int,
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(Window),
)
_XSendEvent = _sig(
    "XSendEvent",
    ctypes.c_int,
    ctypes.c_void_p,
    Window,
    ctypes.c_int,
    ctypes.c_long,
    ctypes.POINTER(_Event),
)
_XSync = _sig("XSync", ctypes.c_int, ctypes.c_void_p, ctypes.c_int)
_XGetImage = _sig(
    "XGetImage",
    ctypes.POINTER(_XImage),
    ctypes.c_void_p,
    Window,
    ctypes.c_int,
    ctypes.c_int,
    ctypes.c_uint,
    ctypes.c_uint,
    ctypes.c_ulong,
    ctypes.c_int,
)
_XDestroyImage = _sig("XDestroyImage", ctypes.c_int, ctypes.c_void_p)
_XQueryPointer = _sig(
    "XQueryPointer",
    ctypes.c_int,
    ctypes.c_void_p,
    Window,
    ctypes.POINTER(Window),
    ctypes.POINTER(Window),
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_uint),
)
_XSetErrorHandler = _sig("XSetErrorHandler", ctypes.c_void_p, _ERROR_HANDLER)
_XSetWindowBackground = _sig(
    "XSetWindowBackground", ctypes.c_int, ctypes.c_void_p, Window, ctypes.c_ulong
)
_XClearWindow = _sig("XClearWindow", ctypes.c_int, ctypes.c_void_p, Window)
_XGetInputFocus = _sig(
    "XGetInputFocus",
    ctypes.c_int,
    ctypes.c_void_p,
    ctypes.POINTER(Window),
    ctypes.POINTER(ctypes.c_int),
)

# Windows come and go while the rig looks at them: a BadWindow must not end the test process.
_errors = []


@_ERROR_HANDLER
def _on_error(_display, _event):
    _errors.append(1)
    return 0


_XSetErrorHandler(_on_error)

ANY_PROPERTY_TYPE = 0
CLIENT_MESSAGE = 33
SUBSTRUCTURE_REDIRECT = 1 << 20
SUBSTRUCTURE_NOTIFY = 1 << 19
IS_VIEWABLE = 2
Z_PIXMAP = 2


class Display:
    """One connection to an X server; every call is synchronous."""

    def __init__(self, name):
        self._d = _XOpenDisplay(name.encode())
        if not self._d:
            raise OSError(f"cannot open X display {name}")
        self.root = _XDefaultRootWindow(self._d)
        self._atoms = {}
        self._names = {}

    def close(self):
        if self._d:
            _XCloseDisplay(self._d)
            self._d = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = _XInternAtom(self._d, name.encode(), 0)
        return self._atoms[name]

    def atom_name(self, atom):
        if atom not in self._names:
            p = _XGetAtomName(self._d, atom)
            if not p:
                return f"<atom {atom}>"
            self._names[atom] = ctypes.string_at(p).decode()
            _XFree(p)
        return self._names[atom]

    def sync(self):
        _XSync(self._d, 0)

    def selection_owner(self, name):
        return _XGetSelectionOwner(self._d, self.atom(name))

    def property(self, window, name):
        """(type name, values) or None: values are ints for format 32/16, bytes for format 8."""
        actual = Atom()
        fmt = ctypes.c_int()
        count = ctypes.c_ulong()
        after = ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = _XGetWindowProperty(
            self._d,
            window,
            self.atom(name),
            0,
            1 << 20,
            0,
            ANY_PROPERTY_TYPE,
            ctypes.byref(actual),
            ctypes.byref(fmt),
            ctypes.byref(count),
            ctypes.byref(after),
            ctypes.byref(data),
        )
        if status != 0 or not actual.value:
            if data.value:
                _XFree(data)
            return None
        n = count.value
        if fmt.value == 8:
            values = ctypes.string_at(data, n)
        elif fmt.value == 16:
            values = list((ctypes.c_short * n).from_address(data.value)) if n else []
        else:
            # Xlib hands format-32 data back as longs.
            values = list((ctypes.c_ulong * n).from_address(data.value)) if n else []
        if data.value:
            _XFree(data)
        return self.atom_name(actual.value), values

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
        root = Window()
        parent = Window()
        children = ctypes.POINTER(Window)()
        n = ctypes.c_uint()
        if not _XQueryTree(
            self._d,
            window,
            ctypes.byref(root),
            ctypes.byref(parent),
            ctypes.byref(children),
            ctypes.byref(n),
        ):
            return None, []
        kids = [children[i] for i in range(n.value)]
        if children:
            _XFree(children)
        return parent.value, kids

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
        a = _WindowAttributes()
        if not _XGetWindowAttributes(self._d, window, ctypes.byref(a)):
            return None
        return a

    def viewable(self, window):
        a = self.attributes(window)
        return a is not None and a.map_state == IS_VIEWABLE

    def geometry(self, window):
        """(x, y, width, height) of the window's inside, in root coordinates, or None."""
        a = self.attributes(window)
        if a is None:
            return None
        x = ctypes.c_int()
        y = ctypes.c_int()
        child = Window()
        if not _XTranslateCoordinates(
            self._d, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y), ctypes.byref(child)
        ):
            return None
        return x.value, y.value, a.width, a.height

    def pointer(self):
        root = Window()
        child = Window()
        rx, ry, wx, wy = (ctypes.c_int() for _ in range(4))
        mask = ctypes.c_uint()
        _XQueryPointer(
            self._d,
            self.root,
            ctypes.byref(root),
            ctypes.byref(child),
            ctypes.byref(rx),
            ctypes.byref(ry),
            ctypes.byref(wx),
            ctypes.byref(wy),
            ctypes.byref(mask),
        )
        return rx.value, ry.value

    def paint_root(self, rgb):
        """A solid desktop background (24-bit TrueColor), as xsetroot -solid would set it."""
        r, g, b = rgb
        _XSetWindowBackground(self._d, self.root, (r << 16) | (g << 8) | b)
        _XClearWindow(self._d, self.root)
        self.sync()

    def focus(self):
        w = Window()
        revert = ctypes.c_int()
        _XGetInputFocus(self._d, ctypes.byref(w), ctypes.byref(revert))
        return w.value

    def client_message(self, window, message_type, data, target=None, mask=0):
        """Sends a format-32 ClientMessage about window to target (the window itself by default)."""
        ev = _Event()
        ev.xclient.type = CLIENT_MESSAGE
        ev.xclient.window = window
        ev.xclient.message_type = self.atom(message_type)
        ev.xclient.format = 32
        for i, v in enumerate(data[:5]):
            ev.xclient.l[i] = v
        _XSendEvent(self._d, target if target is not None else window, 0, mask, ctypes.byref(ev))
        self.sync()

    def grab(self, x, y, width, height):
        """Pixels of the root window's rectangle as packed RGB bytes (what is on the screen)."""
        img = _XGetImage(self._d, self.root, x, y, width, height, 0xFFFFFFFF, Z_PIXMAP)
        if not img:
            raise OSError(f"XGetImage failed for {width}x{height}+{x}+{y}")
        try:
            im = img.contents
            if im.bits_per_pixel != 32:
                raise OSError(f"unexpected {im.bits_per_pixel} bits per pixel")
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            rows = []
            for r in range(im.height):
                line = raw[r * im.bytes_per_line : r * im.bytes_per_line + 4 * im.width]
                # Little-endian 0x00RRGGBB words: B, G, R, X in memory.
                rgb = bytearray(3 * im.width)
                rgb[0::3] = line[2::4]
                rgb[1::3] = line[1::4]
                rgb[2::3] = line[0::4]
                rows.append(bytes(rgb))
            return b"".join(rows)
        finally:
            _XDestroyImage(img)
