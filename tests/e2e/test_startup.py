"""Start-up as a person sees and hears it: where the window lands and how the window manager
treats it, the first picture and clip, and double-clicks on and beside the picture."""

import subprocess

from rig import catalogue as cat
from rig.case import Scenario, main

# _MOTIF_WM_HINTS bits.
MWM_HINTS_FUNCTIONS = 1
MWM_FUNC_ALL, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 1, 8, 16, 32


class StartUp(Scenario):
    desktops = ("icewm", "mutter", "plasma")
    shared_desktop_on = ("plasma",)

    def assert_small_and_centred(self, w):
        _, _, cw, ch = self.program.client_rect(w)
        self.assertEqual(
            (cw, ch),
            cat.CLIENT,
            f"expected a {cat.CLIENT[0]} x {cat.CLIENT[1]} client area; saw {cw} x {ch}",
        )
        self.assert_centred(w, "frame", f" (extents {self.program.frame_extents(w)})")

    def assert_states(self, w, states):
        self.note("xprop of the main window:\n" + self.program.xprop(w))
        missing = set(states) - self.program.states(w)
        self.assertFalse(
            missing,
            f"expected _NET_WM_STATE to hold {sorted(missing)}; xprop "
            f"shows {sorted(self.program.states(w))}",
        )

    def assert_managed_without_task_button(self, w):
        self.assertIn(
            w, self.desktop.client_list(), "expected the window manager to manage the main window"
        )
        self.shot("taskbar")
        buttons = self.desktop.task_buttons()
        self.assertEqual(buttons, [], f"expected no task button on the taskbar; saw {len(buttons)}")

    def test_window_is_centred_small_on_top_and_kept_off_the_taskbar(self):
        w, _, _ = self.start_program()
        self.assert_small_and_centred(w)

        self.assertEqual(
            self.x.wm_class(w),
            cat.WM_CLASS,
            f"expected WM_CLASS {cat.WM_CLASS}; xprop shows {self.x.wm_class(w)}",
        )
        self.assert_states(
            w, ("_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER")
        )

        hints = self.program.motif_hints(w)
        self.assertIsNotNone(hints, "expected _MOTIF_WM_HINTS on the main window; none set")
        flags, functions, _ = hints
        self.assertTrue(
            flags & MWM_HINTS_FUNCTIONS,
            f"expected _MOTIF_WM_HINTS to restrict functions; flags are {flags:#x}",
        )
        allowed = (~functions if functions & MWM_FUNC_ALL else functions) & 0x3E
        offered = [
            n
            for n, b in (
                ("close", MWM_FUNC_CLOSE),
                ("minimize", MWM_FUNC_MINIMIZE),
                ("maximize", MWM_FUNC_MAXIMIZE),
            )
            if allowed & b
        ]
        self.assertFalse(
            offered,
            f"expected no close, minimize or maximize functions in "
            f"_MOTIF_WM_HINTS; functions {functions:#x} offer {offered}",
        )
        self.assert_managed_without_task_button(w)

    def test_first_picture_and_clip_belong_to_one_cast_member(self):
        w, shot, clip = self.start_program()
        self.assert_cast_picture(shot, w, clip, "at start-up")

    def test_double_click_on_the_picture_plays_a_clip_not_heard_lately(self):
        w, shot, first = self.start_program()
        picture = self.cast_of(first).picture
        recent = [first.name]
        for i in range(4):
            point = self.picture_point(picture)
            self.program.move_to_client(w, *point)
            clip, shot = self.plays_clip(
                self.program.double_click, f"double-click {i + 1} at {point} on {picture}"
            )
            self.assertNotIn(
                clip.name,
                recent[-4:],
                f"expected a clip other than the last four random ones "
                f"{recent[-4:]} after double-click {i + 1}; heard {clip.name}",
            )
            picture = self.assert_cast_picture(shot, w, clip, f"after double-click {i + 1}").picture
            recent.append(clip.name)

    def test_double_click_on_black_outside_every_frame_does_nothing(self):
        w, before, first = self.start_program()
        self.program.move_to_client(w, *cat.OUTSIDE_EVERY_FRAME)
        since = self.mark()
        self.program.double_click()
        self.expect_silence(since, 1.5, f"after a double-click at {cat.OUTSIDE_EVERY_FRAME}")
        after = self.shot("after double-click outside")
        picture = self.cast_of(first).picture
        self.assert_picture(
            after, w, picture, f"still, after a double-click at {cat.OUTSIDE_EVERY_FRAME}"
        )


class WaylandSession(Scenario):
    """GNOME's compositor is running, but the program is given its Wayland display only."""

    desktops = ("mutter",)

    def test_without_an_x11_display_it_says_it_needs_xwayland_and_exits_1(self):
        env = self.desktop.env()
        for name in ("DISPLAY", "XAUTHORITY"):
            env.pop(name)
        r = subprocess.run([self.program.exe], env=env, capture_output=True, text=True, timeout=20)
        self.assertTrue(
            r.returncode == 1 and r.stderr.startswith("blatherby: needs an X11 display (XWayland)"),
            f"expected status 1 and 'blatherby: needs an X11 display (XWayland)...' with only "
            f"WAYLAND_DISPLAY={env['WAYLAND_DISPLAY']} set; saw status {r.returncode} and "
            f"{r.stderr.strip()[:200]!r}",
        )


if __name__ == "__main__":
    main()
