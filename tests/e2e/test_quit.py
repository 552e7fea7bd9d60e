"""The ways the program ends: Quit from the menu, Alt+F4, a close request from another program
(all three with the closing picture and clip, then status 0) and SIGTERM (at once, silently)."""

import signal
import time

from rig import catalogue as cat
from rig.case import Scenario, main


class Ending(Scenario):
    def assert_closing_sequence(self, w, how, trigger):
        """trigger ends the program: the closing picture shows while "End" plays, then the
        process exits with status 0 and its tray icon is gone."""
        self.assertIsNotNone(
            self.wait_for(self.program.tray_icon, 5), "expected the tray icon before quitting"
        )
        since = self.mark()
        trigger()
        self.wait_sound(since, 5, f"the closing clip after {how}")
        shot = self.shot(f"closing after {how}")
        rect = self.program.client_rect(w)
        clip = self.expect_one_clip(since, f"the closing clip after {how}")
        self.assertEqual(
            clip.name,
            self.cat.end_clip,
            f"expected the closing clip {self.cat.end_clip} after {how}; heard {clip.name}",
        )
        self.assertTrue(self.during(shot, clip), "expected the screenshot while End played")
        if rect is None:
            self.fail(
                f"expected the main window on the screen while {self.cat.end_clip} played "
                f"after {how}; it was gone"
            )
        self.assert_picture(
            shot, rect, cat.END_PICTURE, f"while {self.cat.end_clip} played after {how}"
        )

        status = self.program.wait_exit(3)
        exited = time.monotonic()
        if status is None:
            self.fail(
                f"expected the program to exit after {self.cat.end_clip} ({how}); it still "
                f"runs 3 s on"
            )
        self.assertEqual(status, 0, f"expected exit status 0 after {how}; saw {status}")
        ended = self.rec.time_of(clip.end)
        self.assertGreaterEqual(
            exited,
            ended - 0.15,
            f"expected the program to exit after {self.cat.end_clip} ended; it "
            f"exited {ended - exited:.2f} s before",
        )
        self.assertFalse(
            [i for i in self.desktop.tray_icons() if i in self.program.windows()],
            f"expected the tray icon gone after {how}",
        )

    def test_quit_from_the_menu_plays_the_closing_clip_over_its_picture_then_exits_0(self):
        w, _, _ = self.start_program()

        def quit_from_menu():
            self.program.move_to_client(w, 60, 10)
            self.program.click(3)
            self.wait_menu("a right click on the window")
            self.choose(["Quit"])

        self.assert_closing_sequence(w, "Quit from the menu", quit_from_menu)

    def test_alt_f4_ends_the_program_as_quit_does(self):
        w, _, _ = self.start_program()

        def alt_f4():
            self.program.focus(w)
            self.program.key("alt+F4")

        self.assert_closing_sequence(w, "Alt+F4", alt_f4)

    def test_a_close_request_from_another_program_ends_it_as_quit_does(self):
        w, _, _ = self.start_program()
        self.assert_closing_sequence(
            w, "WM_DELETE_WINDOW from another client", lambda: self.program.close_request(w)
        )

    def assert_prompt_silent_end(self, when):
        since = self.mark()
        sent = time.monotonic()
        self.program.signal(signal.SIGTERM)
        status = self.program.wait_exit(1.0)
        if status is None:
            late = self.program.wait_exit(20)
            took = (
                f"it took {time.monotonic() - sent:.1f} s"
                if late is not None
                else "it still runs 20 s on"
            )
            self.fail(f"expected SIGTERM {when} to end the program within 1 s; {took}")
        self.note(f"SIGTERM {when}: exit status {status} after {time.monotonic() - sent:.3f} s")
        self.assertIn(
            status,
            (0, -signal.SIGTERM),
            f"expected status 0 or SIGTERM after SIGTERM {when}; saw {status}",
        )
        found = self.heard(since) if self.rec.wait_for_sound(since, 1.0) is not None else []
        self.assertNotIn(
            self.cat.end_clip,
            [h.name for h in found],
            f"expected no {self.cat.end_clip} after SIGTERM {when}; heard {found}",
        )

    def test_sigterm_when_idle_ends_it_at_once_and_silently(self):
        self.start_program()
        self.assert_prompt_silent_end("while idle")

    def test_sigterm_during_a_clip(self):
        since = self.mark()
        self.program.start()
        self.wait_sound(since, 10, "the start-up clip")
        self.assert_prompt_silent_end("during the start-up clip")

    def test_sigterm_with_the_menu_open(self):
        w, _, _ = self.start_program()
        self.program.move_to_client(w, 60, 10)
        self.program.click(3)
        self.wait_menu("a right click on the window")
        self.assert_prompt_silent_end("with the window menu open")

    def test_sigterm_wins_over_a_right_click_queued_during_a_long_clip(self):
        """Playback holds the thread, so a click made during a clip waits for it. SIGTERM cuts
        the clip; the click, handled after the end, opens no menu the program would stay in."""
        long_clip = self.cat.clip("rumbold3")
        for where in ("the window", "the tray icon"):
            with self.subTest(where):
                self.program.stop()  # one the last case left running
                w, _, _ = self.start_program()
                if where == "the tray icon":
                    icon = self.wait_for(self.program.tray_icon, 5)
                    if not icon:
                        self.fail("expected the program's icon in the tray within 5 s")
                    x, y, iw, ih = self.program.client_rect(icon)
                    point = (x + iw // 2, y + ih // 2)
                self.program.move_to_client(w, 60, 10)
                self.program.click(3)
                self.wait_menu("a right click on the window")
                since = self.mark()
                self.choose([long_clip.cast.name, long_clip.caption])
                self.wait_sound(since, 5, "rumbold3")
                maps = self.x.watch_maps()
                self.addCleanup(maps.stop)
                if where == "the window":
                    self.program.move_to_client(w, 60, 10)
                else:
                    self.program.move_to(*point)
                self.program.click(3)
                self.program.move_to(5, 5)
                time.sleep(1.0)
                sent = time.monotonic()
                self.program.signal(signal.SIGTERM)
                status = self.program.wait_exit(2.0)
                took = time.monotonic() - sent
                menus = self.program.menus_mapped(maps.stop())
                if status is None:
                    self.fail(
                        f"expected SIGTERM 1 s after a right click on {where} queued during "
                        f"rumbold3 to end the program within 2 s; it still runs, with "
                        f"{len(self.program.menus())} menus open"
                    )
                self.note(f"SIGTERM after a click on {where} in rumbold3: {status} in {took:.3f} s")
                self.assertEqual(status, 0, f"expected exit status 0; saw {status}")
                self.assertEqual(
                    menus, [], f"expected no menu after the click queued on {where}; saw {menus}"
                )


if __name__ == "__main__":
    main()
