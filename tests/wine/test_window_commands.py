"""The window commands of the Windows program under Wine: Always On Top, and the about box.
Minimize and Restore from the tray are left to Linux: X gives the keyboard only to a mapped
window, so a menu opened while no window of the program is shown takes no keys under Wine, and
the scenario chooses with keys."""

from e2e import test_window_commands as linux
from rig.wine import WineScenario, main


class WindowCommands(WineScenario, linux.WindowCommands):
    def assert_skips(self, w, when):
        # Wine keeps an owned window off the taskbar; pagers are no Windows notion.
        self.assertIn(
            "_NET_WM_STATE_SKIP_TASKBAR",
            self.program.states(w),
            f"expected _NET_WM_STATE_SKIP_TASKBAR {when}; xprop shows "
            f"{sorted(self.program.states(w))}",
        )


if __name__ == "__main__":
    main()
