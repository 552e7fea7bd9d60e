"""The end-to-end test rig: a private desktop (X server, window manager with taskbar and tray,
sound server with a recorder) and the helpers that drive the program on it as a person would."""
