"""Start-up of the Windows program under Wine: where the window lands and how the window manager
treats it, the first picture and clip, and a double-click on the picture."""

from e2e import test_startup as linux
from rig.wine import WineScenario, left_out, main


class StartUp(WineScenario, linux.StartUp):
    test_first_picture_and_clip_belong_to_one_cast_member = left_out("in the test below")
    # Which clips a double-click may choose, and where it may land, are the portable code's and
    # its unit tests'.
    portable = "the portable code's, tested by its unit tests"
    test_double_click_on_the_picture_plays_a_clip_not_heard_lately = left_out(portable)
    test_double_click_on_black_outside_every_frame_does_nothing = left_out(portable)

    def test_window_is_centred_small_on_top_and_kept_off_the_taskbar(self):
        # Wine names the window's class after the executable and writes its Motif hints itself;
        # the rest is as on Linux. How a real taskbar treats the owned window of a tool window
        # is Windows' own business: here it is what Wine tells the window manager of it.
        w, shot, first = self.start_program()
        self.assert_cast_picture(shot, w, first, "at start-up")
        self.assert_small_and_centred(w)
        self.assert_states(w, ("_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"))
        self.assert_managed_without_task_button(w)

        point = self.picture_point(self.cast_of(first).picture)
        self.program.move_to_client(w, *point)
        clip, shot = self.plays_clip(self.program.double_click, f"a double-click at {point}")
        self.assertNotEqual(clip.name, first.name, "expected a clip other than the last one")
        self.assert_cast_picture(shot, w, clip, "after a double-click on the picture")


if __name__ == "__main__":
    main()
