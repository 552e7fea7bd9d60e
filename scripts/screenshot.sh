#!/usr/bin/env bash
# Makes the screenshots of the program on the end-to-end tests' private desktop (Xvfb, icewm with
# its taskbar and tray, a silent sound server), caught once the first picture is on the screen:
# docs/screenshot-desktop.png, the whole 1024 x 768 desktop with the window's menu open on a cast
# member's lines, for software centres (the metainfo's screenshot); and the README's
# docs/screenshot.png, the window moved next to the tray the way a person would keep it.
# Usage: scripts/screenshot.sh [program]  (default: build/blatherby, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/blatherby}
if [ $# -eq 0 ]; then
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build --target blatherby
fi
mkdir -p docs
dump=build/src/app/catalogue_dump
[ -x "$dump" ] || cmake --build build --target catalogue_dump
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=tests /usr/bin/python3 - "$program" "$dump" docs/screenshot.png \
  docs/screenshot-desktop.png <<'EOF'
import os
import sys
import time

from rig import procs
from rig.desktop import SCREEN, Desktop
from rig.catalogue import CLIENT, PICTURE_AT, Catalogue, menu_keys
from rig.image import Pictures, differing, grab
from rig.program import Program

program, dump, out, desktop_out = os.path.abspath(sys.argv[1]), *sys.argv[2:]
pictures = Pictures(os.path.join(os.getcwd(), "resources", "bitmap"))
cat = Catalogue.from_dump(dump)


def shown(p, w, shot):
    """The picture the window shows, or None."""
    seen = shot.region(p.client_rect(w))
    return next((n for n, at in PICTURE_AT.items()
                 if differing(seen, pictures.client_with(n, at, CLIENT))[0] == 0), None)


def showing(p, w, shot):
    return shown(p, w, shot) is not None


with Desktop() as d:
    since = d.recorder.position()
    p = Program(d, program).start()
    w = p.wait_main_window(10)
    if not w:
        sys.exit(f"{program} showed no window in 10 s (log: {p.log()[-500:]})")
    # The first clip holds the program up; move the window once it is over.
    onset = d.recorder.wait_for_sound(since, 10)
    if onset is None or d.recorder.wait_for_quiet(onset, 0.5, 20) is None:
        sys.exit("no start-up clip was heard")
    if not procs.wait_until(p.tray_icon, 5):
        sys.exit("the tray icon did not appear")

    # The whole desktop: the window up and left, its menu open below it on the lines of the cast
    # member it shows.
    p.move_window(w, 330, 110)
    procs.wait_until(lambda: p.outer_rect(w)[0] < SCREEN[0] // 2, 3)
    picture = procs.wait_until(lambda: shown(p, w, grab(d.x, SCREEN)), 10, interval=0.05)
    if not picture:
        sys.exit("the window showed no cast picture")
    member = next(m for m in cat.cast if m.picture == picture)

    def menus(n):
        return procs.wait_until(lambda: len(p.menus()) >= n, 3)
    p.move_to_client(w, 6, CLIENT[1] - 6)
    p.click(3)
    if not menus(1):
        sys.exit("a right-click on the window opened no menu")
    p.key(*menu_keys(cat, [member.name]), "Right")
    if not menus(2):
        sys.exit(f"the {member.name} submenu did not open")
    p.move_to(SCREEN[0] - 40, 40)
    time.sleep(0.5)  # for the submenu to be painted
    grab(d.x, SCREEN).image.save(desktop_out)
    p.key("Escape", "Escape")
    if not procs.wait_until(lambda: not p.menus(), 3):
        sys.exit("the menus did not close")
    # Just above the tray, at the right.
    _, _, ow, oh = p.outer_rect(w)
    bar = d.x.geometry(d.taskbar())
    p.move_window(w, SCREEN[0] - ow - 24, bar[1] - oh - 28)
    procs.wait_until(lambda: p.outer_rect(w)[0] > SCREEN[0] // 2, 3)

    def on_show():
        shot = grab(d.x, SCREEN)
        return shot if showing(p, w, shot) else None
    shot = procs.wait_until(on_show, 10, interval=0.05)
    if not shot:
        sys.exit("the window showed no cast picture within 10 s of the move")
    ox, oy, _, _ = p.outer_rect(w)
    left, top = max(0, ox - 120), max(0, oy - 60)
    shot.image.crop((left, top, SCREEN[0], SCREEN[1])).save(out)
    p.stop()
print(f"wrote {desktop_out} and {out}")
EOF
