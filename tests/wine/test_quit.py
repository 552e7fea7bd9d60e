"""The ways the Windows program ends under Wine: Quit from the menu and a close request from
another program, each with the closing picture and clip, then status 0 and no tray icon; and the
end of the session, at once and silently."""

import time

from e2e import test_quit as linux
from rig.wine import WineScenario, left_out, main


class Ending(WineScenario, linux.Ending):
    test_alt_f4_ends_the_program_as_quit_does = left_out(
        "icewm takes Alt+F4 itself and sends the close request tested here"
    )
    # Windows ends a session with WM_QUERYENDSESSION and WM_ENDSESSION; Wine kills on SIGTERM.
    no_sigterm = "Windows has no SIGTERM: the end of the session is tested below"
    test_sigterm_when_idle_ends_it_at_once_and_silently = left_out(no_sigterm)
    test_sigterm_during_a_clip = left_out(no_sigterm)
    test_sigterm_with_the_menu_open = left_out(no_sigterm)
    test_sigterm_wins_over_a_right_click_queued_during_a_long_clip = left_out(no_sigterm)

    def test_the_end_of_the_session_ends_it_at_once_without_the_closing_clip(self):
        self.start_program()
        self.assertIsNotNone(
            self.wait_for(self.program.tray_icon, 5), "expected the tray icon before the end"
        )
        since = self.mark()
        sent = time.monotonic()
        self.program.end_session()
        status = self.program.wait_exit(5)
        if status is None:
            self.fail("expected the end of the session to end the program; it still runs 5 s on")
        self.note(f"session end: exit status {status} after {time.monotonic() - sent:.2f} s")
        self.assertEqual(status, 0, f"expected exit status 0 at the session's end; saw {status}")
        self.expect_silence(since, 1.0, "at the end of the session")
        self.assertIsNone(self.program.tray_icon(), "expected the tray icon gone with the session")


if __name__ == "__main__":
    main()
