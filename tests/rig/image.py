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
