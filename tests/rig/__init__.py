"""The test rig: private sessions with their own sound server and recorder, private desktops on
them (session bus; X server, window manager with taskbar and tray, or GNOME's compositor with
XWayland), a notification area of our own on the bus, the helpers that drive the program there as
a person would, and the timing of plays for the sound-server test and benchmark."""
