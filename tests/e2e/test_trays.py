"""The icon in the notification areas people run beside icewm's: XFCE's panel, whose status tray
takes the program's item on the session bus and draws its menu itself, and trayer, a plain
XEmbed tray that sizes each icon's slot from the icon's size hints. As a person meets it on
each: the icon shows, a left click does nothing, the right button opens the menu, whose rows,
greying and marks follow what was chosen, and Quit plays the closing clip and takes the icon
away."""

import itertools
import os
import signal
import time

from PIL import Image

from rig import catalogue as cat
from rig.case import Config, Scenario, main
from rig.image import ink_box, menu_marks, menu_rows, unlike

ABOVE = "_NET_WM_STATE_ABOVE"
# The least size of an icon a person can see and hit.
LEAST = 16
# How long the program gives an XEmbed tray to take its icon in.
TRAY_ANSWER = 3.0
# unlike() of the program's icon as hosts draw it is about 30; of any other picture, 80 and more.
LIKE = 50


class OnATray(Scenario):
    """What is the same on every tray; a host's class says where its icon and menus are."""

    desktops = ()

    def icon_slot(self):
        """The icon's slot on the screen, (x, y, width, height), once the icon is in it."""
        raise NotImplementedError

    def icon_gone(self):
        raise NotImplementedError

    def slot_from(self):
        """What the host sized the icon's slot from, for a failure report."""
        return ""

    def assert_drawn_by_the_host(self):
        """Where the host draws the menu, the program opens none of its own beside it."""

    def tray_menus(self):
        """The menus open from the tray, a submenu among them once it opens."""
        raise NotImplementedError

    def icon(self):
        with Image.open(os.path.join(Config.resources, "icon", "MAINICON.ico")) as im:
            return im.convert("RGBA")

    def centre(self):
        x, y, w, h = self.icon_slot()
        return x + w // 2, y + h // 2

    def open_tray_menu(self):
        tx, ty = self.centre()
        self.program.move_to(tx, ty)
        menus = self.right_click(lambda: self.wait_for(self.tray_menus, 3))
        if not menus:
            self.fail(f"expected a menu after a right click on the tray icon at {(tx, ty)}")
        return menus[0]

    def right_click(self, wait):
        """A right click where the pointer is; wait() says when the menu has opened."""
        raise NotImplementedError

    def close_tray_menus(self, why):
        for _ in range(2):
            if self.tray_menus():
                self.program.key("Escape")
                self.wait_for(lambda: len(self.tray_menus()) < 2, 1)
        if not self.wait_for(lambda: not self.tray_menus(), 2):
            self.fail(f"expected Escape to close the tray menu {why}; it stayed open")

    def choose_from_tray(self, path):
        self.open_tray_menu()
        self.choose(path)
        if not self.wait_for(lambda: not self.tray_menus(), 2):
            self.fail(f"expected the tray menu to close on {' > '.join(path)}; it stayed open")

    def rows_of(self, menu, label):
        rect = self.program.client_rect(menu)
        img = self.settled(rect, label).region(rect)
        rows = menu_rows(img)
        return rect, rows, menu_marks(img, rows)

    def marks(self, when):
        """What the tray menu's picture shows left of Always On Top, and left of each item of
        its timer submenu (menu_marks: True a mark, False an empty one, None nothing)."""
        menu = self.open_tray_menu()
        rect, rows, marks = self.rows_of(menu, f"tray menu {when}")
        items = cat.top_items(self.cat)
        if len(rows) != len(items):
            self.fail(
                f"expected {len(items)} rows in the tray menu {when}; its picture has {len(rows)}"
            )
        above = marks[items.index("Always On Top")]
        # The pointer resting on Set Timer opens the submenu with no item selected.
        row = rows[items.index("Set Timer")]
        self.program.move_to(rect[0] + rect[2] // 2, rect[1] + (row.top + row.bottom) // 2)
        subs = self.wait_for(lambda: [m for m in self.tray_menus() if m != menu], 3)
        if not subs:
            self.fail(f"expected the Set Timer submenu after resting on Set Timer {when}")
        _, sub_rows, sub_marks = self.rows_of(subs[0], f"timer submenu {when}")
        if len(sub_rows) != len(cat.TIMER_ITEMS):
            self.fail(
                f"expected {len(cat.TIMER_ITEMS)} rows in the Set Timer submenu {when}; its "
                f"picture has {len(sub_rows)}"
            )
        self.close_tray_menus(when)
        return above, sub_marks

    # --- the scenarios ---------------------------------------------------------------------

    def test_icon_shows_and_a_left_click_opens_and_plays_nothing(self):
        w, _, first = self.start_program()
        picture = self.cast_of(first).picture
        rect = self.icon_slot()
        img = self.settled(rect, "the icon's slot").region(rect)
        _, _, sw, sh = rect
        self.assertTrue(
            sw >= LEAST and sh >= LEAST,
            f"expected the icon's slot at least {LEAST} x {LEAST} px; it is {sw} x {sh}"
            + self.slot_from(),
        )
        icon = self.icon()
        # A drawing at the least size covers what the icon covers of its own square.
        ix0, iy0, ix1, iy1 = icon.getbbox()
        least = (LEAST * (ix1 - ix0) // icon.size[0] - 1, LEAST * (iy1 - iy0) // icon.size[1] - 1)
        box = ink_box(img)
        drawn = (box[2] - box[0], box[3] - box[1]) if box else (0, 0)
        self.assertTrue(
            drawn[0] >= least[0] and drawn[1] >= least[1],
            f"expected the icon drawn at least {LEAST} px high and wide in its {sw} x {sh} "
            f"slot; what is drawn there is {drawn[0]} x {drawn[1]}",
        )
        n = unlike(img, icon)
        self.assertLessEqual(
            n, LIKE, f"expected the slot to show the program's icon; it is {n} unlike it"
        )

        tx, ty = self.centre()
        self.program.move_to(tx, ty)
        since = self.mark()
        self.program.click()
        opened = self.wait_for(lambda: self.tray_menus() or self.program.menus(), 0.5)
        self.assertFalse(opened, "expected no menu after a left click on the tray icon")
        self.expect_silence(since, 1.0, "after a left click on the tray icon")
        self.assert_picture(
            self.shot("after a left click"), w, picture, "unchanged by a left click on the icon"
        )

    def test_minimize_then_restore_from_the_tray_menu_grey_in_turn_and_keep_the_place(self):
        w, _, first = self.start_program()
        picture = self.cast_of(first).picture
        place = self.move_by_user(w)
        since = self.mark()

        for shown, greyed in ((True, {"Restore"}), (False, {"Minimize"})):
            menu = self.open_tray_menu()
            how = "a right press on the tray icon" + ("" if shown else " after Minimize")
            seen = self.greyed_items(menu, how)
            self.assert_drawn_by_the_host()
            self.assertEqual(
                seen, greyed, f"expected {sorted(greyed)} greyed in the menu opened by {how}"
            )
            if shown:
                self.choose(["Minimize"])
                if not self.wait_for(lambda: not self.x.viewable(w), 3):
                    self.fail("expected Minimize to hide the main window; it stays")
        self.choose(["Restore"])
        self.assert_back_where_it_was(w, place, "after Restore from the tray")
        self.expect_silence(since, 1.0, "through Minimize and Restore from the tray")
        self.assert_picture(self.shot("after Restore"), w, picture, "after Restore")

    def test_the_tick_and_the_timer_bullet_follow_each_change(self):
        w, _, _ = self.start_program()
        since = self.mark()
        steps = (
            # (path chosen, Always On Top ticked, the timer item with the bullet)
            (None, True, "Timer  Off"),
            (["Set Timer", "2 Minutes"], True, "2 Minutes"),
            (["Always On Top"], False, "2 Minutes"),
            (["Set Timer", "Timer  Off"], False, "Timer  Off"),
            (["Always On Top"], True, "Timer  Off"),
        )
        shown = {True: "a mark", False: "an empty mark", None: "nothing"}
        for path, above, timer in steps:
            when = f"after {' > '.join(path)}" if path else "at start-up"
            if path:
                self.choose_from_tray(path)
                if not self.wait_for(lambda: (ABOVE in self.program.states(w)) == above, 2):
                    self.fail(
                        f"expected {ABOVE} {'set' if above else 'gone'} {when}; the window "
                        f"has {sorted(self.program.states(w))}"
                    )
            ticked, timers = self.marks(when)
            self.assertEqual(
                ticked is True,
                above,
                f"expected Always On Top {'ticked' if above else 'without its tick'} {when}; "
                f"the tray menu shows {shown[ticked]} beside it",
            )
            # Each timer item is a radio item: the bullet on the chosen one, and beside the rest
            # nothing or an empty circle, as the host draws an unchosen radio item.
            self.assertEqual(
                [m is True for m in timers],
                [t == timer for t in cat.TIMER_ITEMS],
                f"expected the bullet beside {timer!r} alone {when}; the submenu shows "
                + ", ".join(f"{shown[m]} beside {t!r}" for t, m in zip(cat.TIMER_ITEMS, timers)),
            )
        self.expect_silence(since, 0.5, "through the changes from the tray menu")

    def test_quit_from_the_tray_menu_plays_the_closing_clip_and_the_icon_leaves(self):
        w, _, _ = self.start_program()
        rect = self.program.client_rect(w)
        self.icon_slot()
        since = self.mark()
        self.choose_from_tray(["Quit"])
        self.wait_sound(since, 5, "the closing clip after Quit")
        shot = self.shot("closing after Quit")
        clip = self.expect_one_clip(since, "the closing clip after Quit")
        self.assertEqual(
            clip.name,
            self.cat.end_clip,
            f"expected the closing clip {self.cat.end_clip} after Quit; heard {clip.name}",
        )
        self.assertTrue(self.during(shot, clip), "expected the screenshot while End played")
        self.assert_picture(shot, rect, cat.END_PICTURE, "while the closing clip played")
        status = self.program.wait_exit(3)
        self.assertEqual(status, 0, f"expected exit status 0 after Quit; saw {status}")
        if not self.wait_for(self.icon_gone, 3):
            self.fail("expected the tray icon gone within 3 s of the program's exit")


class XfcePanel(OnATray):
    desktops = ("xfce",)

    def icon_slot(self):
        host = self.desktop.host

        def shown():
            rect = host.tray_area()
            return host.items() and self.drawn_in(rect) and rect

        rect = self.wait_for(shown, 5, interval=0.05)
        if not rect:
            self.fail(
                f"expected the program's icon in XFCE's status tray within 5 s; the watcher "
                f"has items {host.items()}, the tray is at {host.tray_area()}"
            )
        return rect

    def drawn_in(self, rect):
        """Whether anything is drawn in the tray: it is a pixel wide when it holds nothing."""
        return rect is not None and rect[2] > 1 and ink_box(self.x.grab(*rect)) is not None

    def icon_gone(self):
        return not self.desktop.host.items() and not self.drawn_in(self.desktop.host.tray_area())

    def tray_menus(self):
        return self.desktop.host.menus()

    def right_click(self, wait):
        # The panel opens the menu on the press; held on past half a second, the release
        # outside the menu would close it again, as GTK's menus do for a press-drag-release.
        self.program.click(3)
        return wait()

    def assert_drawn_by_the_host(self):
        self.assertIsNone(
            self.wait_for(self.program.menus, 0.5),
            "expected the panel to draw the menu itself; the program opened one of its own",
        )

    def test_a_clip_chosen_in_the_panels_menu_plays_with_its_picture(self):
        w, _, _ = self.start_program()
        for resource in ("fenn2", "Police1"):
            clip = self.cat.clip(resource)
            path = [clip.cast.name, clip.caption]
            heard, shot = self.plays_clip(
                lambda: self.choose_from_tray(path), f"choosing {' > '.join(path)} in the panel"
            )
            self.assertEqual(
                heard.name.lower(),
                resource.lower(),
                f"expected {resource} after choosing it in the panel's menu; heard {heard.name}",
            )
            self.assert_cast_picture(shot, w, heard, "chosen in the panel's menu")


class Trayer(OnATray):
    desktops = ("trayer",)

    def icon_slot(self):
        icon = self.wait_for(self.program.tray_icon, 5)
        if not icon:
            self.fail("expected the program's icon in trayer within 5 s; there is none")
        return self.program.client_rect(icon)

    def test_a_tray_that_answered_while_the_program_was_busy_keeps_the_icon(self):
        # A clip holds the program's thread for seconds. A tray that answers meanwhile has
        # answered in time, however late the program reads it: here the program is held still
        # in its start-up clip until its wait for the answer is over, with trayer's answer sent.
        host = self.desktop.host
        host.signal(signal.SIGSTOP)
        try:
            since = self.mark()
            self.program.start()
            self.wait_sound(since, 10, "the start-up clip")
            self.program.signal(signal.SIGSTOP)
        finally:
            host.signal(signal.SIGCONT)
        try:
            taken = self.wait_for(self.taken_in, 5)
            if not taken:
                self.fail("expected trayer to take the program's icon window in within 5 s")
            time.sleep(max(0.0, self.program.started + TRAY_ANSWER + 1.5 - time.monotonic()))
        finally:
            self.program.signal(signal.SIGCONT)
        self.icon_slot()
        time.sleep(1.0)
        self.assertTrue(
            self.program.tray_icon(), "expected the icon to stay in trayer once the program went on"
        )

    def taken_in(self):
        """The program's XEmbed window once trayer has reparented it, shown or not."""
        x = self.program.x
        for w in self.program.windows():
            if x.property(w, "_XEMBED_INFO") is not None and x.tree(w)[0] not in (None, x.root):
                return w
        return None

    def slot_from(self):
        # trayer sizes the slot from the icon window's size hints.
        icon = self.program.tray_icon()
        lines = self.program.xprop(icon).splitlines() if icon else []
        at = next((i for i, t in enumerate(lines) if t.startswith("WM_NORMAL_HINTS")), None)
        if at is None:
            return "; the icon window has no WM_NORMAL_HINTS"
        hints = [t.strip() for t in itertools.takewhile(lambda t: t[:1].isspace(), lines[at + 1 :])]
        return f"; the icon window's WM_NORMAL_HINTS: {', '.join(hints) or 'empty'}"

    def icon_gone(self):
        return not self.program.tray_icon()

    def tray_menus(self):
        return self.program.menus()

    def right_click(self, wait):
        # The program opens its menu on the press.
        self.program.press(3)
        menus = wait()
        self.program.release(3)
        return menus


if __name__ == "__main__":
    main()
