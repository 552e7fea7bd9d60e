"""The context menu from the window and from the tray icon: where it opens, what its clip items
play, what the tray icon ignores, and a tray host that is missing at start-up."""

from rig import catalogue as cat
from rig.case import Scenario, main
from rig.image import differing


class MenuScenario(Scenario):
    def open_by_right_release(self, w, point):
        """Right press and release at a client point; checks the press alone opened nothing."""
        sx, sy = self.program.move_to_client(w, *point)
        self.program.press(3)
        self.assertIsNone(
            self.wait_for(self.program.menus, 0.3),
            f"expected no menu on the right press at {point}; one opened",
        )
        self.program.release(3)
        return self.wait_menu(f"a right release at client {point}"), (sx, sy)

    def assert_top_right_at(self, menu, point, how):
        x, y, mw, mh = self.program.client_rect(menu)
        self.shot(f"menu after {how}")
        self.assertEqual(
            (x + mw, y),
            point,
            f"expected the menu's top-right corner at {point} after {how}; saw the "
            f"{mw} x {mh} menu at ({x}, {y}), top-right ({x + mw}, {y})",
        )

    def tray_centre(self):
        icon = self.wait_for(self.program.tray_icon, 5)
        if not icon:
            self.fail(
                f"expected the program's icon in the tray within 5 s; the tray holds "
                f"{len(self.desktop.tray_icons())} other windows"
            )
        x, y, w, h = self.program.client_rect(icon)
        return icon, (x + w // 2, y + h // 2)

    def open_from_tray(self):
        _, (tx, ty) = self.tray_centre()
        self.program.move_to(tx, ty)
        self.program.press(3)
        menu = self.wait_menu("a right press on the tray icon")
        self.program.release(3)
        return menu, (tx, ty)

    def choose_clip(self, resource, open_menu, where):
        clip = self.cat.clip(resource)
        path = [clip.cast.name, clip.caption]

        def act():
            open_menu()
            self.choose(path)

        heard, shot = self.plays_clip(act, f"choosing {' > '.join(path)} from {where}")
        self.assertEqual(
            heard.name.lower(),
            resource.lower(),
            f"expected {resource} after choosing {' > '.join(path)} from {where}; "
            f"heard {heard.name}",
        )
        return heard, shot


class WindowMenu(MenuScenario):
    def test_right_release_opens_it_with_its_top_right_corner_at_the_pointer(self):
        w, _, first = self.start_program()
        # Near the top of the picture, so the whole menu fits below the pointer.
        picture = self.cast_of(first).picture
        px, _ = self.picture_point(picture)
        point = (px, max(0, cat.PICTURE_AT[picture][1]) + 4)
        menu, at = self.open_by_right_release(w, point)
        self.assert_top_right_at(menu, at, f"a right release at client {point}")
        since = self.mark()
        self.close_menu("opened by a right release")
        self.expect_silence(since, 0.8, "after closing the menu with Escape")

    def test_context_menu_key_opens_it_at_the_client_top_left(self):
        w, _, _ = self.start_program()
        menu = self.open_menu_with_key(w)
        x, y, _, _ = self.program.client_rect(w)
        self.assert_top_right_at(menu, (x, y), "the context-menu key")

    def test_a_clip_chosen_from_the_window_menu_plays_with_its_picture(self):
        w, _, _ = self.start_program()
        for resource, opener in (("fenn2", "right release"), ("Rumbold15", "context-menu key")):
            if opener == "right release":

                def open_menu():
                    self.open_by_right_release(w, (60, 10))

            else:

                def open_menu():
                    self.open_menu_with_key(w)

            clip, shot = self.choose_clip(resource, open_menu, f"the window menu ({opener})")
            self.assert_cast_picture(shot, w, clip, "chosen from the window menu")


class TrayIcon(MenuScenario):
    desktops = ("icewm", "trayer")

    def test_icon_is_embedded_and_tips_like_the_window(self):
        w, _, _ = self.start_program()
        icon, (tx, ty) = self.tray_centre()
        self.assertIn(icon, self.desktop.tray_icons(), "expected the icon inside the tray host")

        def tip_at(x, y, where):
            self.program.move_to(x, y)
            tips = self.wait_for(self.program.tooltips, 4)
            if not tips:
                self.fail(f"expected a tooltip when the pointer rests on {where}; none showed")
            rect = self.program.client_rect(tips[0])
            img = self.settled(rect, f"tooltip of {where}").region(rect)
            self.program.move_to(5, 5)
            self.wait_for(lambda: not self.program.tooltips(), 3)
            return img

        tray_tip = tip_at(tx, ty, "the tray icon")
        cx, cy, _, _ = self.program.client_rect(w)
        window_tip = tip_at(
            cx + cat.OUTSIDE_EVERY_FRAME[0], cy + cat.OUTSIDE_EVERY_FRAME[1], "the main window"
        )
        n, _ = differing(tray_tip, window_tip)
        self.assertEqual(
            n,
            0,
            f"expected the tray icon's tip to read like the window's "
            f'"{cat.CAPTION}" tip; {n} pixels differ (sizes '
            f"{tray_tip.size} and {window_tip.size})",
        )

    def test_right_press_opens_the_menu_at_the_pointer_and_its_clips_play(self):
        w, _, _ = self.start_program()
        menu, (tx, ty) = self.open_from_tray()
        x, y, mw, mh = self.program.client_rect(menu)
        self.shot("menu from the tray")
        # icewm's tray sits at the screen's foot, so the menu is lifted to fit: only the
        # pointer's column is kept. A tray at the top that reserves its strip (trayer) has the
        # menu open at the pointer's row moved down to the work area.
        area = self.x.cardinals(self.x.root, "_NET_WORKAREA")
        top = max(ty, area[1]) if len(area) >= 4 else ty
        self.assertEqual(
            x + mw,
            tx,
            f"expected the tray menu's right edge at the pointer's x {tx}; saw it at {x + mw}",
        )
        self.assertTrue(
            y + mh <= ty or y == top,
            f"expected the tray menu above the pointer ({tx}, {ty}) or with its top at {top}; "
            f"saw it at ({x}, {y}) to ({x + mw}, {y + mh})",
        )
        self.close_menu("opened from the tray")
        clip, shot = self.choose_clip("Police1", self.open_from_tray, "the tray menu")
        self.assert_cast_picture(shot, w, clip, "chosen from the tray menu")

    def test_left_click_and_double_click_do_nothing(self):
        w, _, first = self.start_program()
        picture = self.cast_of(first).picture
        _, (tx, ty) = self.tray_centre()
        self.program.move_to(tx, ty)
        since = self.mark()
        for what, act in (
            ("left click", self.program.click),
            ("left double-click", self.program.double_click),
        ):
            act()
            self.assertIsNone(
                self.wait_for(self.program.menus, 0.5),
                f"expected no menu after a {what} on the tray icon; one opened",
            )
        self.expect_silence(since, 1.0, "after a left click and a double-click on the tray icon")
        self.assert_picture(
            self.shot("after tray clicks"), w, picture, "unchanged after clicks on the tray icon"
        )

        self.open_from_tray()
        self.choose(["Minimize"])
        self.assertTrue(
            self.wait_for(lambda: not self.program.main_window(), 3),
            "expected Minimize to hide the main window",
        )
        since = self.mark()
        self.program.move_to(tx, ty)
        self.program.double_click()
        self.assertIsNone(
            self.wait_for(self.program.main_window, 1.0),
            "expected a double-click on the tray icon to leave the window hidden; it came back",
        )
        self.expect_silence(since, 0.5, "after a double-click on the tray icon while hidden")


class NoTrayHost(MenuScenario):
    tray = False

    def test_runs_without_a_tray_and_the_icon_comes_when_a_tray_host_starts(self):
        self.assertFalse(self.desktop.tray_owner(), "expected a desktop with no tray host")
        w, _, _ = self.start_program()
        clip, shot = self.choose_clip(
            "fenn1",
            lambda: self.open_by_right_release(w, (60, 10)),
            "the window menu with no tray host",
        )
        self.assert_cast_picture(shot, w, clip, "chosen with no tray host")
        self.assertIsNone(self.program.tray_icon(), "expected no tray icon with no tray host")

        self.desktop.start_tray_host()
        self.tray_centre()
        self.assertTrue(
            self.program.running(),
            "expected the program to keep running when the tray host started",
        )


if __name__ == "__main__":
    main()
