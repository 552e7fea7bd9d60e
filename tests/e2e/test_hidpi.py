"""The program at a desktop scale other than 100 %: the scale the desktop asks for through the X
resources (Xft.dpi) or Qt's own variable, rounded to a whole factor, so that every picture pixel
is a square block of device pixels. Sizes, pictures, menus and hit testing all scale together."""

import subprocess

import numpy as np

from rig import catalogue as cat
from rig.case import Scenario, main

# Label1, the about box's title: its top, its height and the middle it is centred on.
TITLE_TOP, TITLE_HEIGHT, TITLE_MIDDLE = 11, 35, 156


class Scaled(Scenario):
    scale = 2
    # A screen of 1024 x 768 of the program's pixels, as the other scenarios have.
    screen = (2048, 1536)
    xft_dpi = None  # written to the X resources before the program starts
    env = {}  # or given to the program directly

    def start_program(self):
        if self.xft_dpi:
            subprocess.run(
                ["xrdb", "-merge"],
                input=f"Xft.dpi: {self.xft_dpi}\n",
                text=True,
                env=self.desktop.env(),
                check=True,
                timeout=10,
            )
        self.program.env.update(self.env)
        return super().start_program()

    def scaled(self, size):
        return tuple(v * self.scale for v in size)

    def assert_scaled_and_centred(self, window, logical, what):
        ox, oy, ow, oh = self.program.outer_rect(window)
        _, _, cw, ch = self.program.client_rect(window)
        self.assertEqual(
            (cw, ch),
            self.scaled(logical),
            f"expected the {what} {self.scaled(logical)} device pixels at scale {self.scale}; "
            f"saw {cw} x {ch}",
        )
        # Centred in the program's own pixels: off by less than one of them in device pixels.
        centre = ((self.screen[0] - ow) // 2, (self.screen[1] - oh) // 2)
        self.assertLess(
            max(abs(ox - centre[0]), abs(oy - centre[1])),
            self.scale,
            f"expected the {what}'s {ow} x {oh} frame centred at {centre}; saw ({ox}, {oy})",
        )

    def assert_double_clicks_count_by_the_scaled_frame(self, w, first):
        picture = self.cast_of(first).picture
        fx, _, _, _ = cat.FRAME[picture]
        _, py = self.picture_point(picture)
        left = fx * self.scale
        # The last device pixel left of the frame belongs to the black outside it.
        self.program.move_to_client(w, left - 1, py * self.scale)
        since = self.mark()
        self.program.double_click()
        self.expect_silence(since, 1.5, f"after a double-click one device pixel left of {picture}")
        self.program.move_to_client(w, left, py * self.scale)
        clip, shot = self.plays_clip(
            self.program.double_click, f"a double-click on {picture}'s scaled left edge"
        )
        self.assert_cast_picture(shot, w, clip, "after a double-click on the edge")


class WholeScale:
    """What a scale of 2 must show, on each of the ways to ask for it below."""

    def test_window_and_picture_are_scaled_whole(self):
        w, shot, clip = self.start_program()
        self.assert_scaled_and_centred(w, cat.CLIENT, "main window")
        self.assert_cast_picture(shot, w, clip, "at start-up")


class ByXftDpi(WholeScale, Scaled):
    xft_dpi = 192

    def test_menus_open_at_their_corners(self):
        w, _, first = self.start_program()
        picture = self.cast_of(first).picture
        px, _ = self.picture_point(picture)
        point = self.scaled((px, max(0, cat.PICTURE_AT[picture][1]) + 4))
        at = self.program.move_to_client(w, *point)
        self.program.click(3)
        menu = self.wait_menu(f"a right click at device point {point}")
        x, y, mw, mh = self.program.client_rect(menu)
        self.shot("menu at the pointer")
        self.assertEqual(
            (x + mw, y),
            at,
            f"expected the menu's top-right corner at the pointer {at}; saw the {mw} x {mh} "
            f"menu at ({x}, {y})",
        )
        self.close_menu("opened by a right click")

        menu = self.open_menu_with_key(w)
        x, y, mw, _ = self.program.client_rect(menu)
        cx, cy, _, _ = self.program.client_rect(w)
        self.assertEqual(
            (x + mw, y),
            (cx, cy),
            f"expected the context-menu key's menu with its top-right corner at the client's "
            f"top-left ({cx}, {cy}); saw it at ({x + mw}, {y})",
        )

    def test_about_box_is_scaled_with_its_title_on_its_middle(self):
        w, _, _ = self.start_program()
        self.open_menu_with_key(w)
        self.choose(["About Program"])
        box = self.wait_for(self.program.about_window, 3)
        if not box:
            self.fail(f'expected the about box "{cat.ABOUT_CAPTION}"; none mapped')
        self.assert_scaled_and_centred(box, cat.ABOUT_CLIENT, "about box")
        rect = self.program.client_rect(box)

        def title_ink():
            shot = self.shot("about box")
            band = np.asarray(shot.region(rect))[
                TITLE_TOP * self.scale : (TITLE_TOP + TITLE_HEIGHT) * self.scale
            ]
            xs = np.nonzero((band.astype(int).sum(axis=2) < 200).any(axis=0))[0]
            return (int(xs.min()), int(xs.max()) + 1) if len(xs) else None

        ink = self.wait_for(title_ink, 10, interval=0.1)
        if not ink:
            self.fail("expected the about box's title drawn within 10 s; its band stayed blank")
        left, right = ink
        middle = TITLE_MIDDLE * self.scale
        self.assertLessEqual(
            abs((left + right) / 2 - middle),
            self.scale * 2,
            f"expected the title centred on device x {middle}; its ink spans {left}..{right}",
        )
        self.assertGreater(
            right - left,
            120 * self.scale,
            f"expected the title drawn at twice its height; its ink is {right - left} wide",
        )

    def test_a_double_click_counts_by_the_scaled_frame(self):
        w, _, first = self.start_program()
        self.assert_double_clicks_count_by_the_scaled_frame(w, first)


class ByScaleFactor(WholeScale, Scaled):
    env = {"QT_SCALE_FACTOR": "2"}


class AtOneAndAHalf(WholeScale, Scaled):
    """150 % rounds to a whole 2, so the pictures stay sharp rather than growing by uneven
    rows and columns."""

    xft_dpi = 144


if __name__ == "__main__":
    main()
