"""The window commands of the menu: Minimize and Restore, Always On Top, and the about box."""

import time

from rig import catalogue as cat
from rig.case import Scenario, main
from rig.desktop import BACKGROUND
from rig.image import BLACK

SKIPS = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}
ICONIC = 3


class Commands(Scenario):
    def open_from_window(self, w):
        self.program.move_to_client(w, 60, 10)
        self.program.click(3)
        self.wait_menu("a right click on the window")

    def painted(self, w):
        shot = self.shot("about box")
        # Unpainted, the box shows black or the desktop behind it.
        if max(shot.region(self.program.client_rect(w)).getcolors(1 << 16))[1] in (
            BLACK,
            BACKGROUND,
        ):
            self.shots.pop()
            return None
        return shot

    def assert_skips(self, w, when):
        missing = SKIPS - self.program.states(w)
        self.assertFalse(
            missing,
            f"expected {sorted(SKIPS)} {when}; {sorted(missing)} missing "
            f"from {sorted(self.program.states(w))}",
        )


class WindowCommands(Commands):
    desktops = ("icewm", "mutter", "plasma")
    shared_desktop_on = ("plasma",)

    def test_always_on_top_toggles_above_on_the_same_window(self):
        w, _, _ = self.start_program()
        since = self.mark()
        for above in (False, True):
            self.open_from_window(w)
            self.choose(["Always On Top"])
            has = self.wait_for(
                lambda: ("_NET_WM_STATE_ABOVE" in self.program.states(w)) == above, 2
            )
            now = self.program.main_window()
            self.assertEqual(
                now,
                w,
                f"expected Always On Top to keep window {w:#x}; the main window is now {now}",
            )
            self.assertTrue(
                has,
                f"expected _NET_WM_STATE_ABOVE {'back' if above else 'gone'} "
                f"after Always On Top; xprop shows "
                f"{sorted(self.program.states(w))}",
            )
            self.assert_skips(w, "after Always On Top")
        self.expect_silence(since, 0.5, "after Always On Top twice")

    def test_about_box_replaces_the_window_and_a_click_plays_its_clip_then_closes_it(self):
        w, _, _ = self.start_program()
        self.open_from_window(w)
        opening = self.mark()
        self.choose(["About Program"])
        box = self.wait_for(self.program.about_window, 3)
        if not box:
            self.fail(
                f'expected the about box "{cat.ABOUT_CAPTION}" after About Program; none mapped'
            )
        self.assertFalse(
            self.x.viewable(w), "expected the main window unmapped while the about box is open"
        )
        _, _, bw, bh = self.program.client_rect(box)
        self.assertEqual(
            (bw, bh),
            cat.ABOUT_CLIENT,
            f"expected a {cat.ABOUT_CLIENT[0]} x "
            f"{cat.ABOUT_CLIENT[1]} about box; saw "
            f"{bw} x {bh}",
        )
        self.assert_centred(box, "about box's frame")
        # Mapped comes before painted, and the box's fonts take a while the first time.
        mapped = time.monotonic()
        painted = self.wait_for(lambda: self.painted(box), 10, interval=0.05)
        if not painted:
            self.shot("about box")
            self.fail("expected the about box painted within 10 s of mapping; it stayed blank")
        self.note(f"about box painted {painted.taken - mapped:.2f} s after it mapped")
        # Opening the box runs no activation of the main window: nothing plays until the click.
        self.expect_silence(opening, 1.0, "while the about box opens")
        colours = painted.region(self.program.client_rect(box)).getcolors(1 << 16)
        r, g, b = max(colours)[1]
        self.assertTrue(
            r >= 240 and g >= 240 and b < min(r, g),
            f"expected a tooltip-yellow about box; its commonest colour is {(r, g, b)}",
        )

        self.program.move_to_client(box, 4, bh - 4)
        since = self.mark()
        self.program.click()
        self.wait_sound(since, 5, "the about clip after a click on the about box")
        shown = self.x.viewable(box)
        self.shot("about clip playing")
        clip = self.expect_one_clip(since, "after a click on the about box")
        self.assertEqual(
            clip.name,
            cat.ABOUT_CLIP,
            f"expected {cat.ABOUT_CLIP} after a click on the about box; heard {clip.name}",
        )
        self.assertTrue(
            shown, f"expected the about box on the screen while {clip.name} played; it was gone"
        )
        if not self.wait_for(lambda: not self.x.viewable(box), 3):
            self.fail("expected the about box to close after its clip; it stays open")
        closed = time.monotonic()
        ended = self.rec.time_of(clip.end)
        self.assertGreaterEqual(
            closed,
            ended - 0.15,
            f"expected the about box to close after {clip.name} ended; it "
            f"closed {ended - closed:.2f} s before",
        )
        self.assertTrue(
            self.wait_for(lambda: self.x.viewable(w), 3),
            "expected the main window back after the about box closed",
        )
        self.assert_skips(w, "after the about box")
        after = self.mark()
        self.expect_silence(after, 1.0, "once the main window is back")


class TrayWindowCommands(Commands):
    """Minimize needs a notification area to come back from."""

    desktops = ("icewm", "trayer")

    def open_from_tray(self):
        icon = self.wait_for(self.program.tray_icon, 5)
        if not icon:
            self.fail("expected the program's icon in the tray within 5 s; there is none")
        x, y, w, h = self.program.client_rect(icon)
        self.program.move_to(x + w // 2, y + h // 2)
        self.program.press(3)
        self.wait_menu("a right press on the tray icon")
        self.program.release(3)

    def test_minimize_and_restore_from_the_tray_keep_the_users_place(self):
        w, _, first = self.start_program()
        picture = self.cast_of(first).picture
        place = self.move_by_user(w)
        since = self.mark()

        self.open_from_tray()
        self.choose(["Minimize"])
        if not self.wait_for(lambda: not self.x.viewable(w), 3):
            self.fail("expected Minimize to unmap the main window; it stays on the screen")
        wm_state = self.x.cardinals(w, "WM_STATE")
        self.assertFalse(
            wm_state and wm_state[0] == ICONIC,
            "expected Minimize to withdraw the window, not iconify it; WM_STATE is Iconic",
        )
        self.assertNotIn(
            w,
            self.desktop.client_list(),
            "expected the minimized window out of the window manager's client list",
        )

        self.open_from_tray()
        self.choose(["Restore"])
        self.assert_back_where_it_was(w, place, "after Restore")
        self.assert_skips(w, "after Restore")
        self.expect_silence(since, 1.0, "through Minimize and Restore")
        self.assert_picture(self.shot("after restore"), w, picture, "after Restore")
        self.assertEqual(
            self.desktop.task_buttons(), [], "expected no task button after Restore; one appeared"
        )

    def test_a_tray_press_while_the_about_box_has_the_focus_activates_each_time_round(self):
        """Each time the user has clicked the box's title bar, the box is the focused window: the
        next right press on the tray icon gives the focus to the main window, which plays a
        random clip before the menu opens."""
        w, _, _ = self.start_program()
        self.open_from_window(w)
        self.choose(["About Program"])
        box = self.wait_for(self.program.about_window, 5)
        if not box:
            self.fail("expected the about box after About Program")
        icon = self.wait_for(self.program.tray_icon, 5)
        if not icon:
            self.fail("expected the program's icon in the tray within 5 s; there is none")
        ix, iy, iw, ih = self.program.client_rect(icon)
        for round in ("first", "second", "third"):
            with self.subTest(round=round):
                if round != "first":
                    # The title bar: the frame's top, halfway along.
                    bx, by, bw, _ = self.program.outer_rect(box)
                    top = self.program.frame_extents(box)[2]
                    self.program.move_to(bx + bw // 2, by + max(1, top // 2))
                    self.program.click()
                    time.sleep(0.3)  # the window manager hands the focus over
                since = self.mark()
                self.program.move_to(ix + iw // 2, iy + ih // 2)
                self.program.press(3)
                # The clip plays first, whole, and only then does the menu open.
                self.wait_sound(since, 5, f"a clip on the {round} tray press with the box focused")
                if not self.wait_for(self.program.menus, 20):
                    self.fail(f"expected the menu after the clip of the {round} press")
                self.program.release(3)
                self.expect_one_clip(since, f"the {round} tray press with the box focused")
                self.close_menu(f"after the {round} press")


if __name__ == "__main__":
    main()
