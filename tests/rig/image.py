"""What was seen: screenshots of the private screen and pixel-exact comparison with the pictures
the program should draw."""

import os
import time
from dataclasses import dataclass

import numpy as np
from PIL import Image

BLACK = (0, 0, 0)


class Shot:
    """A screenshot (PIL RGB image of the whole screen) and the moment it was taken."""

    def __init__(self, image, taken, label):
        self.image = image
        self.taken = taken
        self.label = label

    def region(self, rect):
        x, y, w, h = rect
        return self.image.crop((x, y, x + w, y + h))


def grab(display, size, label="screen"):
    t = time.monotonic()
    return Shot(display.grab(0, 0, size[0], size[1]), t, label)


class Pictures:
    """The program's BMP pictures, by name without regard to case (ImageFenn -> ImageFenn.bmp)."""

    def __init__(self, bitmap_dir):
        self.dir = bitmap_dir
        self._files = {
            f[:-4].lower(): os.path.join(bitmap_dir, f)
            for f in os.listdir(bitmap_dir)
            if f.lower().endswith(".bmp")
        }
        self._cache = {}

    def __getitem__(self, name):
        key = name.lower()
        if key not in self._cache:
            if key not in self._files:
                raise KeyError(f"no {name}.bmp in {self.dir}")
            with Image.open(self._files[key]) as im:
                self._cache[key] = im.convert("RGB")
        return self._cache[key]

    def __contains__(self, name):
        return name.lower() in self._files

    def client_with(self, name, at, client, scale=1):
        """The client area as it should look: black with picture name at `at`, clipped; at a
        desktop scale every pixel of it a scale x scale block."""
        canvas = Image.new("RGB", client, BLACK)
        canvas.paste(self[name], at)
        if scale == 1:
            return canvas
        return canvas.resize((client[0] * scale, client[1] * scale), Image.NEAREST)


def differing(a, b):
    """(number of pixels that differ, their bounding box or None) for two same-size images."""
    if a.size != b.size:
        return a.size[0] * a.size[1], (0, 0) + a.size
    mask = (np.asarray(a) != np.asarray(b)).any(axis=2)
    count = int(mask.sum())
    if not count:
        return 0, None
    ys, xs = np.nonzero(mask)
    return count, (int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1)


def is_black(img):
    return img.getextrema() == ((0, 0), (0, 0), (0, 0))


def side_by_side(seen, expected, scale=3):
    """One image for a failure report: what was seen, what was expected, and where they differ."""
    w, h = seen.size
    diff = Image.new("RGB", (w, h), BLACK)
    ps, pe = seen.load(), expected.load() if expected.size == seen.size else None
    for y in range(h):
        for x in range(w):
            if pe is None or ps[x, y] != pe[x, y]:
                diff.putpixel((x, y), (255, 0, 255))
    out = Image.new("RGB", (3 * w + 8, h), (60, 60, 60))
    out.paste(seen, (0, 0))
    out.paste(expected.crop((0, 0, w, h)), (w + 4, 0))
    out.paste(diff, (2 * w + 8, 0))
    return out.resize((out.size[0] * scale, h * scale), Image.NEAREST)


@dataclass
class MenuRow:
    top: int
    bottom: int
    separator: bool
    darkest: int  # the least luminance of the row's ink: low for text, high for greyed text


# Luminance a menu item's text stays above when the menu draws it greyed.
GREYED = 100


def menu_rows(img, inset=24):
    """The rows of a menu window's image, top to bottom: each run of rows with ink in the label
    column (the menu's commonest colour is its paper; the column leaves out the marks on the left
    and the submenu arrows on the right). A run at most 3 pixels high is a separator line."""
    a = np.asarray(img.convert("RGB")).astype(int)
    h, w, _ = a.shape
    paper = np.array(max(img.convert("RGB").getcolors(1 << 16))[1])
    column = a[1 : h - 1, inset : w - inset]
    ink = (np.abs(column - paper).sum(axis=2) > 60).any(axis=1)
    luminance = column @ np.array([299, 587, 114]) // 1000
    rows = []
    y = 0
    while y < len(ink):
        if not ink[y]:
            y += 1
            continue
        top = y
        while y < len(ink) and ink[y]:
            y += 1
        band = column[top:y]
        inked = np.abs(band - paper).sum(axis=2) > 60
        rows.append(MenuRow(top + 1, y + 1, y - top <= 3, int(luminance[top:y][inked].min())))
    return rows


def menu_marks(img, rows, inset=24):
    """For each of menu_rows' rows, what the column left of its label shows: True for a mark (a
    tick, a bullet: ink in the middle of what is drawn there), False for an empty one (a check
    box or a radio circle with nothing in it), None for nothing at all, as on a separator."""
    a = np.asarray(img.convert("RGB")).astype(int)
    h = a.shape[0]
    paper = np.array(max(img.convert("RGB").getcolors(1 << 16))[1])
    marks = []
    for i, r in enumerate(rows):
        if r.separator:
            marks.append(None)
            continue
        # A mark may stand taller than its label: halfway to the next rows.
        top = (rows[i - 1].bottom + r.top) // 2 if i else 1
        bottom = (r.bottom + rows[i + 1].top) // 2 if i + 1 < len(rows) else h - 1
        ink = np.abs(a[top:bottom, 2:inset] - paper).sum(axis=2) > 60
        ys, xs = np.nonzero(ink)
        if not len(ys):
            marks.append(None)
            continue
        y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
        qy, qx = (y1 - y0) // 4, (x1 - x0) // 4
        marks.append(int(ink[y0 + qy : y1 - qy, x0 + qx : x1 - qx].sum()) >= 4)
    return marks


def ink_box(img):
    """(left, top, right, bottom) of what is drawn on the image's commonest colour, or None."""
    a = np.asarray(img.convert("RGB")).astype(int)
    paper = np.array(max(img.convert("RGB").getcolors(1 << 16))[1])
    ys, xs = np.nonzero(np.abs(a - paper).sum(axis=2) > 60)
    if not len(ys):
        return None
    return int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1


def unlike(seen, icon, grid=4):
    """How unlike an icon (RGBA) the picture seen is, 0 to 255: the icon, cropped to what it
    covers, is scaled over seen's commonest colour onto the box of seen's ink, and the mean
    colours of a grid x grid of cells of both are compared; the largest difference of a cell
    (averaged over the channels) is the answer. Each host scales icons its own way: the cells
    absorb that. The same icon measures about 30, another picture 80 and more."""
    box = ink_box(seen)
    if box is None:
        return 255
    drawn = seen.convert("RGB").crop(box)
    paper = max(seen.convert("RGB").getcolors(1 << 16))[1]
    shape = icon.convert("RGBA")
    shape = shape.crop(shape.getbbox()).resize(drawn.size, Image.BILINEAR)
    expected = Image.new("RGB", drawn.size, paper)
    expected.paste(shape, (0, 0), shape)
    cells = (grid, grid)
    a = np.asarray(drawn.resize(cells, Image.BOX)).astype(int)
    b = np.asarray(expected.resize(cells, Image.BOX)).astype(int)
    return int((np.abs(a - b).sum(axis=2) / 3).max())
