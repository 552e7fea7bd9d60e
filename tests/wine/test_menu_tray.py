"""The context menu of the Windows program under Wine, from the window and from the tray icon
that Wine embeds in the X tray: where it opens, what its clip items play, what the icon ignores.
(A tray host that comes late is Wine's business: its desktop process holds the icon meanwhile.)"""

from e2e import test_menu_tray as linux
from rig.wine import WineScenario, left_out, main


class WindowMenu(WineScenario, linux.WindowMenu):
    test_context_menu_key_opens_it_at_the_client_top_left = left_out(
        "the key opens the menu in the clip test"
    )


class TrayIcon(WineScenario, linux.TrayIcon):
    pass


if __name__ == "__main__":
    main()
