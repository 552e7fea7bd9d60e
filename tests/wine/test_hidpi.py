"""The Windows program on a screen denser than 96 pixels per inch: the prefix's LogPixels, which
Wine gives a program that says it is aware of the density (its manifest says per monitor) as
Windows does. The program draws at the nearest whole factor, as on Linux: 150 % and 200 % both
make twice, every picture pixel a 2 x 2 block, the window exactly that size and all of it
painted, the about box's text at twice its height and inside the box, and hit testing at the
scaled places."""

import numpy as np

from e2e import test_hidpi as linux
from rig import catalogue as cat
from rig.wine import WineScenario, main

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"

# The about box's labels, from its definition (src/app/about.cpp): each one's stored box, left,
# top and width, whose middle its text is centred on, and its font's character height.
ABOUT_LABELS = {
    "Label1": (32, 11, 248, 35),
    "Label2": (32, 48, 256, 13),
    "Label11": (112, 64, 74, 11),
    "Label3": (49, 85, 221, 11),
    "Label4": (64, 98, 193, 11),
    "Label5": (26, 114, 269, 11),
    "Label6": (46, 127, 229, 11),
    "Label7": (72, 146, 176, 11),
    "Label8": (99, 157, 123, 11),
    "Label9": (77, 176, 167, 11),
    "Label10": (23, 197, 268, 19),
}
# The title's ink is wider than this many of the box's pixels when it is drawn at its height.
TITLE_INK = 120


class LogPixels:
    """The prefix's density while the test's program runs, and 96 again after it."""

    log_pixels = 96
    xft_dpi = None

    def start_program(self):
        self.addCleanup(self.prefix.set_dword, DESKTOP_KEY, "LogPixels", 96)
        self.prefix.set_dword(DESKTOP_KEY, "LogPixels", self.log_pixels)
        return super().start_program()

    def assert_scaled_and_centred(self, window, logical, what):
        # The program centres its frame as Windows has it at this density, with a title bar of
        # the system's caption height; the window manager puts its own, of its theme's height, in
        # its place. Across, both frames have the same borders: centred to the pixel.
        ox, _, ow, _ = self.program.outer_rect(window)
        _, _, cw, ch = self.program.client_rect(window)
        self.assertEqual(
            (cw, ch),
            self.scaled(logical),
            f"expected the {what} {self.scaled(logical)} device pixels at {self.log_pixels} dpi; "
            f"saw {cw} x {ch}",
        )
        centre = (self.screen[0] - ow) // 2
        self.assertEqual(
            ox, centre, f"expected the {what}'s {ow} px wide frame centred at x {centre}; saw {ox}"
        )


class At200(LogPixels, WineScenario, linux.Scaled):
    log_pixels = 192

    def test_drawn_placed_and_hit_at_twice_the_size(self):
        # One start for all of it: each start of the program under Wine costs seconds.
        w, shot, first = self.start_program()
        self.assert_scaled_and_centred(w, cat.CLIENT, "main window")
        self.assert_cast_picture(shot, w, first, "at start-up")

        self.assert_double_clicks_count_by_the_scaled_frame(w, first)

        menu = self.open_menu_with_key(w)
        x, y, mw, _ = self.program.client_rect(menu)
        cx, cy, _, _ = self.program.client_rect(w)
        self.assertEqual(
            (x + mw, y),
            (cx, cy),
            f"expected the context-menu key's menu with its top-right corner at the client's "
            f"top-left ({cx}, {cy}); saw it at ({x + mw}, {y})",
        )
        self.choose(["About Program"])
        box = self.wait_for(self.program.about_window, 3)
        if not box:
            self.fail(f'expected the about box "{cat.ABOUT_CAPTION}"; none mapped')
        self.assert_scaled_and_centred(box, cat.ABOUT_CLIENT, "about box")
        self.assert_labels_centred_inside(box)

    def assert_labels_centred_inside(self, box):
        """Every label's text is drawn at the scale, centred on its box's middle and inside the
        about box: a label whose text were measured at another size than it is drawn would be
        cut, or run off its place."""
        rect = self.program.client_rect(box)
        s = self.scale

        def ink():
            shot = self.shot("about box")
            dark = np.asarray(shot.region(rect)).astype(int).sum(axis=2) < 200
            spans = {}
            for name, (_, top, _, height) in ABOUT_LABELS.items():
                # The lower part of its letters: the descenders of the label above reach the top.
                band = dark[(top + 2 * height // 5) * s : (top + height) * s]
                xs = np.nonzero(band.any(axis=0))[0]
                if not len(xs):
                    return None
                spans[name] = (int(xs.min()), int(xs.max()) + 1)
            return spans

        spans = self.wait_for(ink, 10, interval=0.1)
        if not spans:
            self.fail("expected every label of the about box drawn within 10 s; one stayed blank")
        left, right = spans["Label1"]
        self.assertGreater(
            right - left,
            TITLE_INK * s,
            f"expected the title drawn at {s} times its height; its ink is {right - left} wide",
        )
        width = rect[2]
        for name, (ink_left, ink_right) in spans.items():
            box_left, _, box_width, _ = ABOUT_LABELS[name]
            middle = (box_left + box_width // 2) * s
            self.assertTrue(
                0 < ink_left and ink_right < width,
                f"expected {name}'s text inside the about box's {width} px; its ink spans "
                f"{ink_left}..{ink_right}",
            )
            self.assertLessEqual(
                abs((ink_left + ink_right) / 2 - middle),
                2 * s,
                f"expected {name}'s text centred on device x {middle}; its ink spans "
                f"{ink_left}..{ink_right}",
            )


class At150(LogPixels, WineScenario, linux.AtOneAndAHalf):
    """Twice as well: a factor of 1.5 would stretch every other row and column of a picture, and
    the window at 150 % of its size would be narrower than the system's narrowest."""

    log_pixels = 144


if __name__ == "__main__":
    main()
