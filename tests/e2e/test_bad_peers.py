"""Peers on the session bus that misbehave, as any program there may: one that asks for the
program's menu hundreds of times without waiting for an answer, and ones that send thousands of
calls at once. The program opens one menu, the window goes on answering, each call gets an answer
(in full, or a short error once the peer is over its budget), a tray host on its own connection
is answered in full meanwhile, and the memory comes back. The host is the rig's own watcher
(rig/sni.py), the peer a connection of the rig's own (rig/peer.py)."""

import time

from rig.case import Scenario, main
from rig.peer import Peer
from rig.sni import ITEM, MENU, PROPERTIES, StatusNotifier

APP_ID = "org.blatherby.Blatherby"


class BadPeers(Scenario):
    tray = False

    def setUp(self):
        super().setUp()
        self.sni = StatusNotifier(self.desktop.bus.address)
        self.addCleanup(self.sni.close)
        self.sni.start()
        self.peer = Peer(self.desktop.bus.address)
        self.addCleanup(self.peer.close)
        self.peer.start()

    def start_with_item(self):
        w, _, _ = self.start_program()
        item = self.sni.wait_item(5)
        if not item:
            self.fail("expected the program's item registered with the watcher within 5 s")
        self.sni.properties(item)  # sets the menu's path
        self.program.focus(w)
        return w, item

    def assert_answered(self, answers, what):
        self.note(f"{what}: {answers}")
        self.assertEqual(answers.unanswered, 0, f"expected an answer to each of {what}; {answers}")
        self.assertEqual(
            set(answers.errors) - {"org.freedesktop.DBus.Error.LimitsExceeded"},
            set(),
            f"expected only full answers or LimitsExceeded to {what}; {answers}",
        )

    def test_context_menu_sent_hundreds_of_times_opens_one_menu(self):
        w, item = self.start_with_item()
        maps = self.x.watch_maps()
        self.addCleanup(maps.stop)
        point = (700, 150)
        answers = self.peer.burst(
            item.bus_name, item.path, ITEM, "ContextMenu", "ii", list(point), count=200
        )
        self.assert_answered(answers, "200 ContextMenu calls sent at once")
        menu = self.wait_menu("200 ContextMenu calls")
        x, y, _, _ = self.program.client_rect(menu)
        # Sent again while it is open (a host that sends its call twice): nothing more opens.
        for _ in range(10):
            self.sni.item_call(item, "ContextMenu", 300, 300)
        self.assertIsNone(
            self.wait_for(lambda: len(self.program.menus()) > 1 or None, 1.0),
            f"expected one menu open after ContextMenu while one was open; "
            f"{len(self.program.menus())} are",
        )
        self.assertEqual(
            self.program.client_rect(menu)[:2],
            (x, y),
            "expected the open menu to stay where it opened",
        )
        mapped = self.program.menus_mapped(maps.stop())
        self.assertEqual(
            len(mapped), 1, f"expected one menu mapped in all; the program mapped {len(mapped)}"
        )
        self.close_menu("opened by ContextMenu")
        self.assertIsNone(
            self.wait_for(self.program.menus, 1.0),
            "expected no menu to open after the one was closed",
        )
        self.assert_still_works(w, "after 210 ContextMenu calls")

    def test_bursts_of_calls_hold_neither_the_window_nor_the_memory(self):
        w, item = self.start_with_item()
        menu = self.sni.menu_path
        ids = [i for i in self.sni.layout(item)[1].ids() if i]
        idle = self.program.rss()
        self.note(f"idle RSS {idle:.1f} MB")
        bursts = [
            # (what, path, interface, member, signature, body, count)
            ("GetAll", item.path, PROPERTIES, "GetAll", "s", [ITEM], 2000),
            ("GetLayout", menu, MENU, "GetLayout", "iias", [0, -1, []], 2000),
            (
                "GetGroupProperties",
                menu,
                MENU,
                "GetGroupProperties",
                "aias",
                [(ids * (100000 // len(ids) + 1))[:100000], []],
                1,
            ),
            ("AboutToShow", menu, MENU, "AboutToShow", "i", [0], 10000),
        ]
        for what, path, interface, member, signature, body, count in bursts:
            what = f"{count} {what}" + (
                " with 100000 ids" if member == "GetGroupProperties" else ""
            )
            since = self.mark()
            burst = self.peer.start_burst(
                item.bus_name, path, interface, member, signature, body, count=count
            )
            self.assertTrue(burst.sent.wait(30), f"expected the bus to take {what} in 30 s")
            self.program.move_to_client(w, 60, 10)
            self.program.click(3)
            self.wait_menu(f"a right click on the window during {what}", timeout=2)
            self.close_menu(f"opened during {what}")
            self.assert_answered(burst.result(60), what)
            # The host, on its own connection, reads the item in full all the while.
            props = self.sni.properties(item)
            self.assertEqual(
                props.get("IconName"), APP_ID, f"expected the icon by name after {what}"
            )
            sizes = [image[0] for image in props.get("IconPixmap", [])]
            self.assertEqual(sizes, [16, 22, 32, 48], f"expected four small pixmaps after {what}")
            self.expect_silence(
                since,
                time.monotonic() - self.rec.time_of(since),
                f"through {what} with the main window active",
            )
            rss = self.wait_for(
                lambda: (r := self.program.rss()) is not None and r <= 2 * idle and r, 5.0
            )
            if not rss:
                self.fail(
                    f"expected the program's memory back within twice its idle {idle:.1f} MB "
                    f"5 s after {what}; it holds {self.program.rss():.1f} MB"
                )
            self.note(f"RSS {rss:.1f} MB after {what}")
        self.assert_still_works(w, "after the bursts")


if __name__ == "__main__":
    main()
