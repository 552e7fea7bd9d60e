"""With no icon in any notification area the window cannot come back from Minimize: "Minimize" is
greyed, and a notification area that goes while the window is hidden gives the window back
where it was, for an XEmbed tray and for a StatusNotifier watcher alike."""

from rig.case import Scenario, main
from rig.sni import StatusNotifier


class Hiding(Scenario):
    def open_from_window(self, w):
        self.program.move_to_client(w, 60, 10)
        self.program.click(3)
        return self.wait_menu("a right click on the window")

    def greyed(self, w):
        menu = self.open_from_window(w)
        greyed = self.greyed_items(menu, "a right click on the window")
        self.close_menu("after reading it")
        return greyed

    def minimize(self, w):
        self.open_from_window(w)
        self.choose(["Minimize"])
        if not self.wait_for(lambda: not self.x.viewable(w), 3):
            self.fail("expected Minimize to hide the main window; it stays on the screen")

    def assert_back_at(self, w, place, when):
        self.assert_back_where_it_was(w, place, when, timeout=5)
        self.assertTrue(self.program.running(), f"expected the program running {when}")


class NoNotificationArea(Hiding):
    tray = False
    desktops = ("icewm", "mutter")

    def test_minimize_is_greyed_in_the_window_menu(self):
        w, _, _ = self.start_program()
        greyed = self.greyed(w)
        # Restore is greyed while the window shows: the reading of the picture is sound.
        self.assertEqual(
            greyed,
            {"Restore", "Minimize"},
            f"expected Restore and Minimize greyed with no notification area; greyed: "
            f"{sorted(greyed)}",
        )


class XEmbedTrayGoes(Hiding):
    def test_window_comes_back_where_it_was_when_the_tray_goes_while_it_is_hidden(self):
        w, _, _ = self.start_program()
        if not self.wait_for(self.program.tray_icon, 5):
            self.fail("expected the program's icon in icewm's tray within 5 s")
        place = self.move_by_user(w)
        self.minimize(w)
        self.desktop.set_tray(False)
        self.assert_back_at(w, place, "after the XEmbed tray went")
        greyed = self.greyed(w)
        self.assertIn(
            "Minimize", greyed, f"expected Minimize greyed once the tray went; greyed: {greyed}"
        )


class WatcherGoes(Hiding):
    tray = False
    desktops = ("icewm", "mutter")

    def test_window_comes_back_where_it_was_when_the_watcher_goes_while_it_is_hidden(self):
        sni = StatusNotifier(self.desktop.bus.address).start()
        self.addCleanup(sni.close)
        w, _, _ = self.start_program()
        if not sni.wait_item(5):
            self.fail("expected the program's item registered with the watcher within 5 s")
        place = self.move_by_user(w)
        self.minimize(w)
        sni.stop()
        self.assert_back_at(w, place, "after the StatusNotifier watcher went")
        greyed = self.greyed(w)
        self.assertIn(
            "Minimize",
            greyed,
            f"expected Minimize greyed once the watcher went; greyed: {greyed}",
        )


if __name__ == "__main__":
    main()
