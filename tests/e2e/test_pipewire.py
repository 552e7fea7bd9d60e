"""The program on a PipeWire desktop (WirePlumber and pipewire-pulse): the start-up clip and clips
from the menu heard whole, with silence after each, and the stream telling the server who it is."""

import time

import numpy as np

from rig.audio import RATE, WHOLE_SCORE
from rig.case import Scenario, main

# A few clips of every 8-bit rate and the 16-bit one, where the fault at the end was heard.
MENU_CLIPS = ("Hollis3", "rumbold11", "Quince3", "Bertram2", "rumbold5")
# What the stream tells the server about itself (src/app_id.h; the role in pulse_audio_out.cpp).
STREAM_PROPERTIES = {
    "application.name": "Blatherby",
    "application.id": "org.blatherby.Blatherby",
    "application.icon_name": "org.blatherby.Blatherby",
    "media.role": "game",
}
TAIL = 0.15  # seconds of silence owed after a clip's last sample


class PipeWireDesktop(Scenario):
    sound = "pipewire"

    def assert_whole(self, heard, what):
        """The clip matched closely, late by no more than the server's missed cycles and with
        nothing skipped, and the sink was silent right after its end."""
        self.assertGreater(heard.score, WHOLE_SCORE, f"expected {heard.name} whole {what}")
        slip_ms = self.desktop.sound.slip_ms
        self.assertLessEqual(
            heard.late * 1000 / RATE,
            slip_ms,
            f"expected {heard.name} late by {slip_ms} ms at most {what}; it came "
            f"{heard.late * 1000 / RATE:.1f} ms late",
        )
        self.assertEqual(heard.lost, 0, f"expected nothing of {heard.name} skipped {what}")
        tail = self.rec.samples(heard.end, heard.end + int(TAIL * RATE))
        self.assertLess(
            float(np.max(np.abs(tail))) if len(tail) else 0.0,
            0.05,
            f"expected silence for {TAIL * 1000:.0f} ms after {heard.name} ended {what}; "
            f"heard a click of {np.max(np.abs(tail)):.2f} of full scale",
        )

    def test_start_up_and_menu_clips_are_heard_whole(self):
        w, _, clip = self.start_program()
        self.assert_whole(clip, "at start-up")
        for resource in MENU_CLIPS:
            entry = self.cat.clip(resource)
            path = [entry.cast.name, entry.caption]

            def act():
                self.open_menu_with_key(w)
                self.choose(path)

            heard, _ = self.plays_clip(act, f"choosing {' > '.join(path)}")
            self.assertEqual(heard.name.lower(), resource.lower(), f"expected {resource}")
            self.assert_whole(heard, "after choosing it from the menu")

    def test_the_stream_names_the_program_and_its_role(self):
        since = self.mark()
        self.program.start()
        self.wait_sound(since, 10, "the start-up clip")
        listing = ""
        deadline = time.monotonic() + 2
        while "Sink Input #" not in listing and time.monotonic() < deadline:
            listing = self.desktop.sound.pactl("list", "sink-inputs")
        self.note("pactl list sink-inputs:\n" + listing)
        seen = {}
        for line in listing.splitlines():
            key, eq, value = line.strip().partition(" = ")
            if eq:
                seen[key] = value.strip('"')
        for key, value in STREAM_PROPERTIES.items():
            self.assertEqual(
                seen.get(key), value, f"expected the stream's {key} to be {value!r} while it plays"
            )


if __name__ == "__main__":
    main()
