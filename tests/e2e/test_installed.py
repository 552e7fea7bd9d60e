"""The program as `cmake --install` puts it in a DESTDIR (--program ROOT/usr/bin/blatherby),
started as its desktop entry says: it starts as the build's does, its windows' class is the
entry's StartupWMClass, so that the menu and task bars tie them to the entry, and the window
carries the installed icon at every size, pixel for pixel."""

import configparser
import glob
import os

from PIL import Image

from rig.case import Config, Scenario, main


def installed(*parts):
    """A path under the prefix the program was installed to (ROOT/usr)."""
    return os.path.join(os.path.dirname(os.path.dirname(Config.program)), *parts)


def net_wm_icon(values):
    """{(width, height): ARGB cardinals} of a _NET_WM_ICON property."""
    icons, at = {}, 0
    while at + 2 <= len(values):
        w, h = values[at], values[at + 1]
        icons[(w, h)] = values[at + 2 : at + 2 + w * h]
        at += 2 + w * h
    return icons


def same(argb, rgba):
    """An ARGB pixel of the window's icon is the PNG's RGBA pixel. The window's copy went through
    premultiplied alpha, which leaves the colour of a translucent pixel only as exact as its
    alpha lets it be."""
    r, g, b, a = rgba
    seen = ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255)
    return argb >> 24 == a and all(abs(x - y) * a <= 255 for x, y in zip(seen, (r, g, b)))


class Installed(Scenario):
    def test_installed_program_starts_with_the_entrys_class_and_the_installed_icon(self):
        entries = glob.glob(installed("share", "applications", "*.desktop"))
        self.assertEqual(len(entries), 1, f"expected one installed desktop entry; saw {entries}")
        p = configparser.ConfigParser(interpolation=None)
        p.optionxform = str
        p.read(entries[0])
        entry = p["Desktop Entry"]
        self.assertEqual(
            os.path.basename(Config.program),
            entry["Exec"].split()[0],
            "expected the program started to be the one the entry's Exec names",
        )

        w, shot, clip = self.start_program()
        self.assert_cast_picture(shot, w, clip, "at start-up of the installed program")
        want = [entry["Exec"].split()[0], entry["StartupWMClass"]]
        self.assertEqual(
            self.x.wm_class(w),
            want,
            f"expected WM_CLASS {want} (the entry's Exec and StartupWMClass); xprop shows "
            f"{self.x.wm_class(w)}",
        )

        icons = net_wm_icon(self.x.cardinals(w, "_NET_WM_ICON"))
        pngs = sorted(glob.glob(installed("share", "icons", "hicolor", "*", "apps", "*.png")))
        self.assertTrue(pngs, "expected installed hicolor icons")
        for png in pngs:
            with Image.open(png) as img:
                rgba = img.convert("RGBA")
            size = rgba.size
            self.assertIn(
                size,
                icons,
                f"expected the window's _NET_WM_ICON to hold the {size[0]} px icon of {png}; it "
                f"holds {sorted(icons)}",
            )
            differ = [
                i
                for i, (seen, px) in enumerate(zip(icons[size], rgba.getdata()))
                if not same(seen, px)
            ]
            if differ:
                y, x = divmod(differ[0], size[0])
                self.fail(
                    f"expected the window's {size[0]} px icon to be the installed {png}, pixel "
                    f"for pixel; {len(differ)} pixels differ, the first at ({x}, {y})"
                )


if __name__ == "__main__":
    main()
