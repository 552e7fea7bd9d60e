"""The notification area on the session bus: the program's StatusNotifierItem and its exported
menu as a host sees and uses them, hosts that come late, restart or switch with an XEmbed tray,
and hosts that misbehave. The host is the rig's own watcher (rig/sni.py); icewm's XEmbed tray is
off unless a scenario says otherwise. On GNOME's compositor the watcher stands for the extension
that gives GNOME a notification area on the bus."""

import difflib
import time

from dbus_next import Variant

from rig import catalogue as cat
from rig.case import Scenario, main
from rig.sni import ITEM, CallError, StatusNotifier

ABOVE = "_NET_WM_STATE_ABOVE"


def expected_menu(catalogue, above=True, timer="Timer  Off", shown=True):
    """The window menu as lines of text (see render), from the catalogue and the fixed items:
    what the exported menu must read."""
    lines = []
    for item in cat.top_items(catalogue):
        if item is None:
            lines.append("-")
        elif item == "Set Timer" or item in [m.name for m in catalogue.cast]:
            lines.append(f"{item} >")
            for sub in cat.submenu_items(catalogue, item):
                # Every timer item is a radio item; the bullet is on the chosen one.
                mark = f" (radio {int(sub == timer)})" if item == "Set Timer" else ""
                lines.append(f"    {sub}{mark}")
        else:
            mark = f" (check {int(above)})" if item == "Always On Top" else ""
            enabled = {"Restore": not shown, "Minimize": shown}
            lines.append(f"{item}{mark}" + ("" if enabled.get(item, True) else " [greyed]"))
    return lines


def render(root):
    """The exported menu as lines of text: a separator is "-", a submenu "Label >" with its
    items indented, a mark "(check 1)" or "(radio 0)", a disabled item "[greyed]"; hidden items
    are left out, as a host leaves them out."""
    lines = []

    def walk(node, depth):
        for c in node.children:
            if not c.visible:
                continue
            if c.separator:
                lines.append("    " * depth + "-")
                continue
            text = "    " * depth + c.label
            if c.props.get("children-display") == "submenu":
                text += " >"
            elif c.children:
                text += " (children, but no children-display)"
            kind = c.props.get("toggle-type", "")
            if kind:
                text += (
                    f" ({'check' if kind == 'checkmark' else kind} {c.props.get('toggle-state')})"
                )
            if not c.enabled:
                text += " [greyed]"
            lines.append(text)
            if c.children:
                walk(c, depth + 1)

    walk(root, 0)
    return lines


class OnTheBus(Scenario):
    tray = False
    watcher_at_start = True
    answers = True  # the watcher answers the calls made to it

    def setUp(self):
        super().setUp()
        self.sni = StatusNotifier(self.desktop.bus.address, answer=self.answers)
        self.addCleanup(self.sni.close)
        if self.watcher_at_start:
            self.sni.start()

    def start_with_item(self):
        w, _, _ = self.start_program()
        item = self.sni.wait_item(5)
        if not item:
            self.fail(
                "expected the program's item registered with the watcher within 5 s of start; "
                f"the watcher saw calls {[m for _, m in self.sni.calls]}"
            )
        self.props = self.sni.properties(item)
        return w, item

    def menu(self, item):
        try:
            return self.sni.layout(item)[1]
        except CallError as e:
            self.fail(f"expected GetLayout on the item's menu {self.sni.menu_path}; {e}")

    def node(self, root, *labels):
        n = root.find(*labels)
        if n is None:
            self.fail(
                f"expected {' > '.join(labels)} in the exported menu; it reads {render(root)}"
            )
        return n

    def assert_menu(self, item, expected, when):
        seen = render(self.menu(item))
        if seen != expected:
            diff = "\n".join(difflib.unified_diff(expected, seen, "expected", "exported", n=1))
            self.fail(f"expected the exported menu to read like the window menu {when}:\n{diff}")


class ExportedMenu(OnTheBus):
    desktops = ("icewm", "mutter")

    def test_item_is_titled_and_its_menu_reads_like_the_window_menu(self):
        _, item = self.start_with_item()
        self.assertEqual(
            self.props.get("Title"),
            cat.CAPTION,
            f"expected the item's Title {cat.CAPTION!r}; it is {self.props.get('Title')!r}",
        )
        self.assertTrue(
            str(self.props.get("Menu", "")).startswith("/"),
            f"expected the item's Menu to name an object path; it is {self.props.get('Menu')!r}",
        )
        self.assert_menu(item, expected_menu(self.cat), "at start-up")

    def test_clicked_clip_items_play_their_clips_with_their_pictures(self):
        w, item = self.start_with_item()
        root = self.menu(item)
        for resource in ("fenn2", "Police1"):
            clip = self.cat.clip(resource)
            node = self.node(root, clip.cast.name, clip.caption)
            # The clip plays in the handler; the host does not wait for the answer.
            heard, shot = self.plays_clip(
                lambda: self.sni.send(
                    item, "Event", "isvu", [node.id, "clicked", Variant("i", 0), 0]
                ),
                f"an Event on {clip.cast.name} > {clip.caption}",
            )
            self.assertEqual(
                heard.name.lower(),
                resource.lower(),
                f"expected {resource} after clicking its exported item; heard {heard.name}",
            )
            self.assert_cast_picture(shot, w, heard, "clicked in the exported menu")

    def test_clicked_commands_act_and_the_marks_follow(self):
        w, item = self.start_with_item()
        since = self.mark()
        steps = (
            # (path clicked, what shows after: above, timer, shown, what to wait for)
            (["Always On Top"], dict(above=False), lambda: ABOVE not in self.program.states(w)),
            (["Always On Top"], dict(), lambda: ABOVE in self.program.states(w)),
            (["Set Timer", "2 Minutes"], dict(timer="2 Minutes"), None),
            (["Set Timer", "Timer  Off"], dict(), None),
            (["Minimize"], dict(shown=False), lambda: not self.x.viewable(w)),
            (["Restore"], dict(), lambda: self.x.viewable(w)),
        )
        for path, state, done in steps:
            what = f"a click on {' > '.join(path)}"
            node = self.node(self.menu(item), *path)
            before = len(self.sni.layout_updates)
            self.sni.click(item, node.id)
            if done and not self.wait_for(done, 3):
                self.fail(
                    f"expected {what} to act on the window; states "
                    f"{sorted(self.program.states(w))}, viewable {self.x.viewable(w)}"
                )
            if not self.sni.wait_layout_update(before, 3):
                self.fail(f"expected LayoutUpdated within 3 s of {what}; none came")
            self.assert_menu(item, expected_menu(self.cat, **state), f"after {what}")
            now = self.program.main_window(viewable=None)
            self.assertEqual(now, w, f"expected {what} to keep window {w:#x}; it is now {now}")
        self.expect_silence(since, 0.5, "through the clicked window commands")

    def test_about_to_show_runs_the_activation_rule_before_it_returns(self):
        w, item = self.start_with_item()
        self.program.focus(w)
        since = self.mark()
        self.sni.call(item, "AboutToShow", "i", [0], timeout=20)
        self.expect_silence(since, 1.0, "after AboutToShow with the main window active")

        self.program.move_to_client(w, 60, 10)
        self.program.click(3)
        self.wait_menu("a right click on the window")
        self.choose(["About Program"])
        box = self.wait_for(self.program.about_window, 3)
        if not box or not self.program.focus(box):
            self.fail("expected the about box open and focused after About Program")
        self.expect_silence(self.mark(), 0.5, "with the about box open")
        since = self.mark()
        self.sni.call(item, "AboutToShow", "i", [0], timeout=20)
        returned = time.monotonic()
        if self.rec.wait_for_sound(since, 0.5) is None:
            self.fail("expected a clip before AboutToShow returned with the about box active")
        clip = self.expect_one_clip(since, "AboutToShow with the about box active")
        self.assertIsNotNone(self.cast_of(clip), f"expected a numbered clip; heard {clip.name}")
        started = self.rec.time_of(clip.start)
        self.assertLess(
            started,
            returned,
            f"expected {clip.name} to start before AboutToShow returned; it started "
            f"{started - returned:.2f} s after",
        )

    def test_context_menu_opens_the_window_menu_there_and_activate_does_nothing(self):
        w, item = self.start_with_item()
        since = self.mark()
        self.sni.item_call(item, "Activate", 500, 300)
        self.assertIsNone(
            self.wait_for(self.program.menus, 0.5), "expected no menu after Activate; one opened"
        )
        self.expect_silence(since, 0.5, "after Activate")
        self.assertTrue(self.x.viewable(w), "expected the window to stay after Activate")

        point = (700, 150)
        # The menu may be open until the answer is sent: the host does not wait for it.
        self.sni.send(item, "ContextMenu", "ii", list(point), interface=ITEM, path=item.path)
        menu = self.wait_menu(f"ContextMenu{point}")
        x, y, mw, mh = self.program.client_rect(menu)
        self.shot("menu after ContextMenu")
        corner = (x + mw, y)
        self.assertTrue(
            abs(corner[0] - point[0]) <= 2 and abs(corner[1] - point[1]) <= 2,
            f"expected the window menu's top-right corner at {point} after ContextMenu; saw "
            f"the {mw} x {mh} menu at ({x}, {y}), top-right {corner}",
        )
        clip = self.cat.clip("fenn2")
        heard, _ = self.plays_clip(
            lambda: self.choose([clip.cast.name, clip.caption]), "choosing fenn2 from it"
        )
        self.assertEqual(heard.name.lower(), "fenn2", f"expected fenn2; heard {heard.name}")


class ComingAndGoing(OnTheBus):
    desktops = ("icewm", "mutter")
    watcher_at_start = False

    def assert_registers(self, when):
        item = self.sni.wait_item(5, after=self.sni.owned_at)
        if not item:
            self.fail(f"expected the item registered within 5 s {when}; it was not")
        self.note(f"registered {item.registered - self.sni.owned_at:.2f} s {when}")
        self.assertTrue(self.program.running(), f"expected the program running {when}")
        self.sni.properties(item)
        self.menu(item)
        return item

    def test_item_registers_with_a_watcher_that_comes_late_and_again_after_it_restarts(self):
        self.start_program()
        self.sni.start()
        self.assert_registers("after the watcher appeared")
        self.sni.stop()
        self.sni.start()
        self.assert_registers("after the watcher restarted")


class SwitchingDesktop(OnTheBus):
    tray = True
    watcher_at_start = False

    def test_icon_follows_the_desktop_from_xembed_to_the_bus_and_back(self):
        self.start_program()
        if not self.wait_for(self.program.tray_icon, 5):
            self.fail("expected the program's icon in icewm's XEmbed tray within 5 s")
        self.sni.start()
        self.desktop.set_tray(False)
        if not self.sni.wait_item(5):
            self.fail("expected the item registered within 5 s of the desktop's switch to D-Bus")
        self.desktop.set_tray(True)
        self.sni.stop()
        if not self.wait_for(self.program.tray_icon, 5):
            self.fail("expected the icon back in the XEmbed tray within 5 s of the watcher going")
        self.assertTrue(self.program.running(), "expected the program running after the switches")


class MisbehavingHost(OnTheBus):
    def test_calls_that_name_no_enabled_item_run_no_handler(self):
        w, item = self.start_with_item()
        root = self.menu(item)
        clip = self.node(root, "Fenn", self.cat.clip("fenn2").caption).id
        separator = next(c.id for c in root.children if c.separator)
        unknown = max(root.ids()) + 1000
        restore = self.node(root, "Restore").id
        v = Variant("i", 0)
        on_item = dict(interface=ITEM, path=item.path)
        calls = [
            ("an unknown id", "Event", "isvu", [unknown, "clicked", v, 0], {}),
            ("the largest id", "Event", "isvu", [2**31 - 1, "clicked", v, 0], {}),
            ("a negative id", "Event", "isvu", [-7, "clicked", v, 0], {}),
            ("the root", "Event", "isvu", [0, "clicked", v, 0], {}),
            ("a submenu", "Event", "isvu", [self.node(root, "Fenn").id, "clicked", v, 0], {}),
            ("a separator", "Event", "isvu", [separator, "clicked", v, 0], {}),
            ("greyed Restore", "Event", "isvu", [restore, "clicked", v, 0], {}),
            ("a hover on a clip", "Event", "isvu", [clip, "hovered", v, 0], {}),
            ("Quit opened", "Event", "isvu", [self.node(root, "Quit").id, "opened", v, 0], {}),
            ("no timestamp", "Event", "isv", [clip, "clicked", v], {}),
            ("a string id", "Event", "ssvu", [str(clip), "clicked", v, 0], {}),
            ("no arguments", "Event", "", [], {}),
            ("unknown ids in a group", "EventGroup", "a(isvu)", [[[unknown, "clicked", v, 0]]], {}),
            ("an unknown parent", "GetLayout", "iias", [unknown, -1, []], {}),
            ("AboutToShow of an unknown id", "AboutToShow", "i", [unknown], {}),
            ("a method it has not", "Detonate", "i", [clip], {}),
            ("ContextMenu with strings", "ContextMenu", "ss", ["10", "10"], on_item),
            ("Activate", "Activate", "ii", [10, 10], on_item),
            ("Scroll", "Scroll", "is", [3, "vertical"], on_item),
        ]
        since = self.mark()
        for what, member, signature, body, where in calls:
            try:
                self.sni.call(item, member, signature, body, **where)
            except CallError as e:
                self.note(f"{what}: {e}")
            self.assertTrue(self.program.running(), f"expected the program running after {what}")
            self.assertFalse(self.program.menus(), f"expected no menu after {what}; one opened")
        self.expect_silence(since, 0.5, "after calls that name no enabled item")
        self.assertEqual(
            ABOVE in self.program.states(w) and self.x.viewable(w),
            True,
            "expected the window shown and on top after calls that name no enabled item",
        )
        self.assert_menu(item, expected_menu(self.cat), "after calls that name no enabled item")
        self.assert_still_works(w, "after calls that name no enabled item")

    def test_hosts_that_leave_mid_call_leave_the_program_working(self):
        w, item = self.start_with_item()
        root = self.menu(item)
        clip = self.node(root, "Fenn", self.cat.clip("fenn2").caption).id
        calls = [
            ("Event on a clip", "Event", "isvu", [clip, "clicked", Variant("i", 0), 0], {}),
            ("AboutToShow", "AboutToShow", "i", [0], {}),
            ("GetLayout", "GetLayout", "iias", [0, -1, []], {}),
            ("ContextMenu", "ContextMenu", "ii", [600, 200], dict(interface=ITEM, path=item.path)),
        ]
        for what, member, signature, body, where in calls:
            since = self.mark()
            self.sni.call_and_vanish(item, member, signature, body, **where)
            if self.rec.wait_for_sound(since, 0.5) is not None:
                self.heard(since)
            self.assertTrue(
                self.program.running(), f"expected the program running after {what} and a leave"
            )
            if self.program.menus():
                self.close_menu(f"opened by {what} from a host that left")
            self.sni.start()
            item = self.assert_registered_again(what)
        self.assert_still_works(w, "after hosts that left mid-call")

    def assert_registered_again(self, what):
        item = self.sni.wait_item(5, after=self.sni.owned_at)
        if not item:
            self.fail(
                f"expected the item registered again within 5 s of a host that left on {what}"
            )
        self.sni.properties(item)
        return item


class SilentWatcher(OnTheBus):
    answers = False

    def test_a_watcher_that_never_answers_leaves_the_program_working_until_one_does(self):
        w, _, _ = self.start_program()
        if not self.wait_for(lambda: self.sni.calls, 5):
            self.fail("expected the program to call the watcher within 5 s; it made no call")
        self.note(f"calls to the watcher: {[m for _, m in self.sni.calls]}")
        self.assert_still_works(w, "with a watcher that never answers")
        # It goes with the program's calls unanswered; one that answers takes its place.
        self.sni.stop()
        self.sni.answer = True
        self.sni.start()
        if not self.sni.wait_item(5):
            self.fail("expected the item registered within 5 s of a watcher that answers")


if __name__ == "__main__":
    main()
