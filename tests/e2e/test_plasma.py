"""The notification area of KDE Plasma as a person uses it: the icon in plasmashell's panel, the
menu that the tray draws itself from the program's exported menu (read from the screen), the
clips and window commands chosen there, kwin's own minimize button, and Quit. The tests take
turns on one Plasma desktop, each with a program of its own."""

import os
import time
import unittest
from dataclasses import dataclass

from PIL import Image

from rig import catalogue as cat
from rig.case import Scenario, main
from rig.desktop import Desktop
from rig.image import GREYED, menu_marks, menu_rows

NORMAL = 1
# Where the pointer leaves the panel and the program's window alone.
AWAY = (5, 5)


@dataclass
class Entry:
    """A row of a menu as the screen shows it."""

    greyed: bool
    marked: bool  # a tick or a bullet
    at: tuple  # a point on the row, on the screen


class PlasmaTray(Scenario):
    desktops = ("plasma",)
    shared_desktop_on = ("plasma",)

    def setUp(self):
        super().setUp()
        self.host = self.desktop.host
        self.addCleanup(self.close_host_menus)

    def close_host_menus(self, why=None):
        """Closes the tray's open menus with Escape, one level at a time, the pointer off them
        (resting on a row that has a submenu would open it again). Fails, with why, if they do
        not close; as a clean-up (no why) it only tries, for the next test's sake."""
        self.program.move_to(*AWAY)
        for _ in range(len(self.host.menus())):
            left = len(self.host.menus()) - 1
            self.program.key("Escape")
            self.wait_for(lambda: len(self.host.menus()) <= left, 1)
        if why and self.host.menus():
            self.fail(f"expected Escape to close the tray's menus {why}; they stay open")

    # --- the icon --------------------------------------------------------------------------

    def start_with_icon(self):
        """Starts the program; returns (window, first clip, the icon's place on the screen)."""
        if not self.wait_for(lambda: not self.host.items(), 5, interval=0.1):
            self.fail(
                f"expected no item registered before the program started; {self.host.items()}"
            )
        w, _, first = self.start_program()
        self.item = self.wait_for(lambda: self.host.item_of(self.program.pid), 5, interval=0.1)
        if not self.item:
            self.fail(
                f"expected the program's item registered with Plasma's watcher within 5 s; "
                f"it holds {self.host.items()}"
            )
        self.icons = self.host.item_icons(self.item)
        place = self.wait_for(lambda: self.icon_place("icon in the panel"), 5, interval=0.1)
        if not place:
            self.shot("panel without the icon")
            self.fail(
                f"expected the panel to show the program's icon (any of its "
                f"{[i.size for i in self.icons]} pixmaps) within 5 s of its registration; "
                "it does not"
            )
        self.note(f"icon at {place}")
        return w, first, place

    def icon_place(self, label):
        # Plasma lightens the icon under the pointer.
        self.program.move_to(*AWAY)
        shot = self.shot(label)
        place = self.host.find_icon(self.icons, shot)
        if place is None:
            self.shots.pop()
        return place

    def icon_centre(self, place):
        x, y, w, h = place
        return x + w // 2, y + h // 2

    # --- the tray's menu -------------------------------------------------------------------

    def open_menu(self, place, why):
        """Right-clicks the icon (Plasma opens the menu on the release); returns the menu read
        from the screen."""
        self.program.move_to(*self.icon_centre(place))
        clicked = time.time()
        self.program.click(3)
        menus = self.wait_for(self.host.menus, 3)
        if not menus:
            # dbusmenu.log stamps what the tray asked on this clock.
            self.note(f"the right click {why} came at {clicked:.3f} s since the epoch")
            self.shot(f"no menu after a right click {why}")
            self.fail(f"expected the tray's menu after a right click on the icon {why}; none")
        return self.read_menu(menus[0], cat.top_items(self.cat), f"tray menu {why}")

    def read_menu(self, menu, items, label):
        """{item: Entry} of the open menu window showing items (separators None), read from its
        picture once all its rows are drawn. Plasma opens a submenu before it has its rows and
        may leave it reaching past the screen's edge as they come: what is off the screen is
        read as the menu's paper."""
        mx, my, mw, mh = self.x.geometry(menu)
        sw, sh = self.desktop.screen
        rect = (mx, my, min(mw, sw - mx), min(mh, sh - my))
        seen = []

        def drawn():
            img = self.settled(rect, label).region(rect)
            whole = Image.new("RGB", (mw, mh), max(img.getcolors(1 << 16))[1])
            whole.paste(img, (0, 0))
            seen[:] = [whole, menu_rows(whole)]
            return len(seen[1]) == len(items)

        if not self.wait_for(drawn, 3, interval=0.05):
            self.fail(
                f"expected the {label} to show {len(items)} rows; its picture has {len(seen[1])}"
            )
        img, rows = seen
        if [r.separator for r in rows] != [i is None for i in items]:
            self.fail(
                f"expected the {label} to show separators at "
                f"{[n for n, i in enumerate(items) if i is None]}; its picture has them at "
                f"{[n for n, r in enumerate(rows) if r.separator]}"
            )
        tops = [r.top for r in rows if not r.separator]
        if len(tops) > 1:
            self.pitch = min(b - a for a, b in zip(tops, tops[1:]))
        marks = menu_marks(img, rows)
        return {
            i: Entry(r.darkest > GREYED, m, (mx + mw // 2, my + (r.top + r.bottom) // 2))
            for i, r, m in zip(items, rows, marks)
            if i is not None
        }

    def greyed(self, menu):
        return {i for i, e in menu.items() if e.greyed}

    def marked(self, menu):
        return {i for i, e in menu.items() if e.marked}

    def wait_submenu(self, group):
        """The submenu of group once it has all its rows: Plasma asks for them only as it
        opens (a menu's rows are at least the top menu's row pitch apart)."""
        n = len(cat.submenu_items(self.cat, group))

        def sized():
            subs = self.host.menus()[1:]
            if len(subs) != 1:
                return None
            return (
                subs
                if n * self.pitch <= self.x.geometry(subs[0])[3] < (n + 1) * self.pitch
                else None
            )

        sub = self.wait_for(sized, 3)
        if not sub:
            self.fail(
                f"expected the {group} submenu open with its {n} rows; open menus: "
                f"{[self.x.geometry(m) for m in self.host.menus()]}"
            )
        return sub[0]

    def read_submenu(self, menu, group):
        """Opens group's submenu by resting the pointer on its row, as a person looks into it
        (no row of it is highlighted then), and reads it from the screen."""
        x, y = menu[group].at
        # Along the row, so that no other row opens its submenu on the way.
        self.program.move_to(x - 40, y)
        self.program.glide_to(x, y)
        return self.read_menu(
            self.wait_submenu(group), cat.submenu_items(self.cat, group), f"{group} submenu"
        )

    def choose(self, path):
        """Chooses path in the open tray menu with the keyboard. A submenu's rows come after it
        opened, and Plasma highlights its first row only if it had them by then: Up and Down
        highlight the first row either way (a menu wraps round)."""
        keys = cat.menu_keys(self.cat, path)
        if "Right" in keys:
            at = keys.index("Right") + 1
            self.program.key(*keys[:at])
            self.wait_submenu(path[0])
            keys = ["Up", "Down"] + keys[at:]
        self.program.key(*keys)
        if not self.wait_for(lambda: not self.host.menus(), 3):
            self.fail(f"expected the tray's menu to close after choosing {' > '.join(path)}")

    def choose_from_tray(self, place, path, why):
        self.open_menu(place, why)
        self.choose(path)

    def assert_greyed(self, menu, expected, when):
        self.assertEqual(
            self.greyed(menu),
            set(expected),
            f"expected the tray's menu {when} to grey {sorted(expected)}; it greys "
            f"{sorted(self.greyed(menu))}",
        )

    # --- the window ------------------------------------------------------------------------

    def assert_back(self, w, place, picture, how):
        self.assert_back_where_it_was(w, place, f"after {how}")
        state = self.x.cardinals(w, "WM_STATE")[:1]
        self.assertEqual(state, [NORMAL], f"expected WM_STATE Normal after {how}; it is {state}")
        missing = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"} - self.program.states(
            w
        )
        self.assertFalse(missing, f"expected {sorted(missing)} kept after {how}")
        self.assert_picture(
            self.settled(self.program.client_rect(w), f"after {how}"), w, picture, f"after {how}"
        )

    # --- scenarios -------------------------------------------------------------------------

    def test_icon_shows_in_the_panel_and_left_clicks_do_nothing(self):
        w, first, place = self.start_with_icon()
        _, _, iw, ih = place
        self.assertTrue(
            iw >= 16 and ih >= 16,
            f"expected the icon at least 16 x 16 in the panel; it is {iw} x {ih}",
        )
        self.program.move_to(*self.icon_centre(place))
        since = self.mark()
        for what, act in (
            ("left click", self.program.click),
            ("left double-click", self.program.double_click),
        ):
            act()
            self.assertIsNone(
                self.wait_for(lambda: self.host.menus() or self.program.menus(), 0.8),
                f"expected no menu after a {what} on the icon; one opened",
            )
        self.expect_silence(since, 1.0, "after a left click and a double-click on the icon")
        self.assertTrue(self.x.viewable(w), "expected the window to stay after left clicks")
        self.assert_picture(
            self.shot("after left clicks"),
            w,
            self.cast_of(first).picture,
            "unchanged after left clicks on the icon",
        )

    def test_right_click_shows_the_menu_and_a_clip_chosen_there_plays_with_its_picture(self):
        w, _, place = self.start_with_icon()
        since = self.mark()
        menu = self.open_menu(place, "at start-up")
        self.assert_greyed(menu, {"Restore"}, "at start-up")
        self.assertEqual(
            self.marked(menu),
            {"Always On Top"},
            f"expected only Always On Top marked at start-up; marked: {sorted(self.marked(menu))}",
        )
        self.expect_silence(since, 0.5, "as the menu opened with the main window active")
        self.close_host_menus("opened at start-up")
        for resource in ("Rumbold15", "Police1"):
            clip = self.cat.clip(resource)
            path = [clip.cast.name, clip.caption]
            heard, shot = self.plays_clip(
                lambda: self.choose_from_tray(place, path, f"to choose {resource}"),
                f"choosing {' > '.join(path)} from the tray",
            )
            self.assertEqual(
                heard.name.lower(),
                resource.lower(),
                f"expected {resource} after choosing {' > '.join(path)} from the tray; heard "
                f"{heard.name}",
            )
            self.assert_cast_picture(shot, w, heard, "chosen from the tray's menu")

    def test_minimize_and_restore_from_the_menu_keep_the_place_and_the_greying_follows(self):
        w, first, place = self.start_with_icon()
        where = self.move_by_user(w)
        since = self.mark()
        self.choose_from_tray(place, ["Minimize"], "to minimize")
        if not self.wait_for(lambda: not self.x.viewable(w), 3):
            self.fail("expected Minimize to take the window off the screen; it stays")
        self.assertNotIn(
            w, self.desktop.client_list(), "expected the minimized window out of kwin's client list"
        )
        menu = self.open_menu(place, "after Minimize")
        self.assert_greyed(menu, {"Minimize"}, "after Minimize")
        self.choose(["Restore"])
        self.assert_back(w, where, self.cast_of(first).picture, "Restore from the tray")
        menu = self.open_menu(place, "after Restore")
        self.assert_greyed(menu, {"Restore"}, "after Restore")
        self.close_host_menus("after Restore")
        self.expect_silence(since, 0.5, "through Minimize and Restore")

    def test_kwin_minimize_then_restore_from_the_tray_bring_the_window_back_in_place(self):
        w, first, place = self.start_with_icon()
        where = self.move_by_user(w)
        since = self.mark()
        # What kwin's minimize button does.
        self.program.xdotool("windowminimize", "--sync", w)
        if not self.wait_for(lambda: not self.x.viewable(w), 3):
            self.fail("expected kwin's minimize to take the window off the screen; it stays")
        menu = self.open_menu(place, "after kwin minimized the window")
        self.assert_greyed(menu, {"Minimize"}, "after kwin minimized the window")
        self.choose(["Restore"])
        self.assert_back(w, where, self.cast_of(first).picture, "Restore after kwin's minimize")
        self.expect_silence(since, 0.5, "through kwin's minimize and Restore")

    def test_marks_follow_always_on_top_and_the_timer_at_once(self):
        w, _, place = self.start_with_icon()
        since = self.mark()
        for above in (False, True):
            self.choose_from_tray(place, ["Always On Top"], "for Always On Top")
            if not self.wait_for(
                lambda: ("_NET_WM_STATE_ABOVE" in self.program.states(w)) == above, 2
            ):
                self.fail(
                    f"expected _NET_WM_STATE_ABOVE {'back' if above else 'gone'} after Always On "
                    f"Top from the tray; xprop shows {sorted(self.program.states(w))}"
                )
            menu = self.open_menu(place, "right after Always On Top")
            self.assertEqual(
                menu["Always On Top"].marked,
                above,
                f"expected Always On Top {'marked' if above else 'unmarked'} right after it was "
                f"chosen; the tray's menu shows it {'marked' if not above else 'unmarked'}",
            )
            self.close_host_menus("after Always On Top")
        for timer in ("2 Minutes", "Random 3 to 9 Minutes", "Timer  Off"):
            self.choose_from_tray(place, ["Set Timer", timer], f"for {timer}")
            menu = self.open_menu(place, f"right after {timer}")
            sub = self.read_submenu(menu, "Set Timer")
            self.assertEqual(
                self.marked(sub),
                {timer},
                f"expected the bullet on {timer!r} right after it was chosen; the submenu marks "
                f"{sorted(self.marked(sub))}",
            )
            self.close_host_menus(f"after {timer}")
        self.expect_silence(since, 0.5, "through Always On Top and Set Timer")

    def test_quit_from_the_menu_plays_end_and_the_icon_leaves(self):
        w, _, place = self.start_with_icon()
        rect = self.program.client_rect(w)
        since = self.mark()
        self.choose_from_tray(place, ["Quit"], "to quit")
        self.wait_sound(since, 5, "the closing clip after Quit from the tray")
        shot = self.shot("closing after Quit from the tray")
        clip = self.expect_one_clip(since, "the closing clip after Quit from the tray")
        self.assertEqual(
            clip.name,
            self.cat.end_clip,
            f"expected {self.cat.end_clip} after Quit from the tray; heard {clip.name}",
        )
        self.assertTrue(
            self.during(shot, clip), f"expected the screenshot while {clip.name} played"
        )
        self.assert_picture(shot, rect, cat.END_PICTURE, f"while {clip.name} played")
        status = self.program.wait_exit(3)
        self.assertEqual(
            status, 0, f"expected exit status 0 after Quit from the tray; saw {status}"
        )
        if not self.wait_for(lambda: self.item not in self.host.items(), 3, interval=0.1):
            self.fail(
                f"expected the item gone from the watcher after Quit; it holds {self.host.items()}"
            )
        gone = self.wait_for(lambda: not self.icon_place("panel after Quit"), 3, interval=0.1)
        self.shot("panel after Quit")
        self.assertTrue(gone, "expected the icon gone from the panel after Quit; it is still shown")


def _environ(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return dict(v.split(b"=", 1) for v in f.read().split(b"\0") if b"=" in v)
    except OSError:
        return None


class PlasmaRig(unittest.TestCase):
    """The rig's Plasma desktop itself: if this fails, the scenarios' verdicts mean nothing."""

    longMessage = False
    DAEMONS = ("kwin_x11", "kactivitymanagerd", "kded5", "plasmashell")
    # What the daemons write in a home of their own at first start.
    WRITTEN = ("kwinrc", "kded5rc", "plasma-org.kde.plasma.desktop-appletsrc", "plasmashellrc")

    def test_desktop_is_private_complete_and_leaves_no_process_behind(self):
        real = os.path.join(os.path.expanduser("~"), ".config")
        before = {f: self.mtime(os.path.join(real, f)) for f in self.WRITTEN}
        d = Desktop(kind="plasma")
        try:
            d.start()
            host = d.host
            self.assertTrue(host.panel(), "expected plasmashell's panel on the screen")
            self.assertTrue(d.tray_owner(), "expected the tray registered as the watcher's host")
            self.assertEqual(host.items(), [], "expected no item on a desktop with no program")
            daemons = {n: host.procs[n].pid for n in self.DAEMONS}
            for name, pid in daemons.items():
                env = _environ(pid)
                for var in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
                    self.assertTrue(
                        env.get(var.encode(), b"").startswith(d.dir.encode()),
                        f"expected {name}'s {var} inside the desktop's {d.dir}; it is "
                        f"{env.get(var.encode())}",
                    )
                self.assertEqual(env.get(b"DBUS_SESSION_BUS_ADDRESS"), d.bus.address.encode())
            config = os.path.join(d.home, ".config")
            self.assertTrue(
                os.path.exists(os.path.join(config, "plasma-org.kde.plasma.desktop-appletsrc")),
                f"expected plasmashell's layout written in the desktop's {config}",
            )
            spawned = host.leftovers()
            self.assertTrue(
                set(daemons.values()) <= set(spawned),
                f"expected the daemons {daemons} among the marked processes {spawned}",
            )
            d.stop()
            alive = [p for p in spawned if _environ(p) is not None]
            self.assertEqual(alive, [], f"expected every process of the desktop gone; {alive} run")
            self.assertEqual(host.leftovers(), [])
        finally:
            d.stop()
            d.remove()
        after = {f: self.mtime(os.path.join(real, f)) for f in self.WRITTEN}
        self.assertEqual(after, before, f"expected the user's own {real} untouched")

    @staticmethod
    def mtime(path):
        try:
            return os.stat(path).st_mtime
        except OSError:
            return None


if __name__ == "__main__":
    main()
