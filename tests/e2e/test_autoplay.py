"""Auto-play, in real time: "2 Minutes" plays a random clip two minutes after it is chosen, and
"Timer  Off" chosen in between stops it. Two private desktops run side by side so the whole
scenario takes one two-minute wait, not two."""

import time

from rig.audio import RATE
from rig.case import Scenario, main

INTERVAL = 120.0
TOLERANCE = 1.0


class AutoPlay(Scenario):
    def choose_from_window(self, w, path):
        self.program.move_to_client(w, 60, 10)
        self.program.click(3)
        self.wait_menu("a right click on the window")
        self.choose(path)
        return time.monotonic()

    def test_two_minutes_ticks_after_two_minutes_and_timer_off_stops_it(self):
        ticking = self.add_seat()
        w, _, _ = self.start_program()
        with self.on(ticking):
            wt, _, _ = self.start_program()
            chosen = self.choose_from_window(wt, ["Set Timer", "2 Minutes"])
            since = self.mark()
        # On the first desktop the timer is set and switched off again well before it is due.
        set_at = self.choose_from_window(w, ["Set Timer", "2 Minutes"])
        time.sleep(5)
        self.choose_from_window(w, ["Set Timer", "Timer  Off"])
        quiet_from = self.mark()

        with self.on(ticking):
            onset = self.rec.wait_for_sound(since, chosen + INTERVAL + TOLERANCE - time.monotonic())
            if onset is None:
                self.fail(
                    f"expected a clip {INTERVAL:.0f} s after choosing 2 Minutes; heard "
                    f"nothing in {INTERVAL + TOLERANCE:.0f} s"
                )
            clip = self.expect_one_clip(since, "from the 2 Minutes timer")
            began = self.rec.time_of(clip.start) - self.clips[clip.name].onset / RATE
            after = began - chosen
            self.note(f"auto-play clip {clip.name} began {after:.2f} s after the choice")
            self.assertTrue(
                abs(after - INTERVAL) <= TOLERANCE,
                f"expected the auto-play clip {INTERVAL:.0f} +- {TOLERANCE:.0f} s "
                f"after choosing 2 Minutes; {clip.name} began after {after:.2f} s",
            )
            self.assertIsNotNone(
                self.cast_of(clip),
                f"expected a numbered clip from the timer; heard {clip.name}",
            )

        # Past the moment the switched-off timer would have ticked.
        self.expect_silence(
            quiet_from,
            set_at + INTERVAL + 5 - self.rec.time_of(quiet_from),
            "after Timer  Off, past the moment 2 Minutes would have ticked",
        )


if __name__ == "__main__":
    main()
