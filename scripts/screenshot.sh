#!/usr/bin/env bash
# Makes the README's screenshot, docs/screenshot.png: the program on the end-to-end tests' private
# desktop (Xvfb, icewm with its taskbar and tray, a silent sound server), its window moved next to
# the tray the way a person would keep it, caught once the first picture is on the screen.
# Usage: scripts/screenshot.sh [program]  (default: build/blatherby, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/blatherby}
if [ $# -eq 0 ]; then
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build --target blatherby
fi
mkdir -p docs
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=tests /usr/bin/python3 - "$program" docs/screenshot.png <<'EOF'
import os
import sys

from rig import procs
from rig.desktop import SCREEN, Desktop
from rig.catalogue import CLIENT, PICTURE_AT
from rig.image import Pictures, differing, grab
from rig.program import Program

program, out = os.path.abspath(sys.argv[1]), sys.argv[2]
pictures = Pictures(os.path.join(os.getcwd(), "resources", "bitmap"))


def showing(p, w, shot):
    seen = shot.region(p.client_rect(w))
    return any(differing(seen, pictures.client_with(n, at, CLIENT))[0] == 0
               for n, at in PICTURE_AT.items())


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
    # Just above the tray, at the right.
    _, _, ow, oh = p.outer_rect(w)
    bar = d.x.geometry(d.taskbar())
    p.move_window(w, SCREEN[0] - ow - 24, bar[1] - oh - 28)
    procs.wait_until(lambda: p.outer_rect(w)[0] > SCREEN[0] // 2, 3)

    def picture():
        shot = grab(d.x, SCREEN)
        return shot if showing(p, w, shot) else None
    shot = procs.wait_until(picture, 10, interval=0.05)
    if not shot:
        sys.exit("the window showed no cast picture within 10 s of the move")
    ox, oy, _, _ = p.outer_rect(w)
    left, top = max(0, ox - 120), max(0, oy - 60)
    shot.image.crop((left, top, SCREEN[0], SCREEN[1])).save(out)
    p.stop()
print(f"wrote {out}")
EOF
