#!/usr/bin/python3
"""How fast the program is on the screen: from exec to its main window viewable on a private
desktop (Xvfb + icewm + PulseAudio), against xmessage, a minimal X program, in the same run.
Prints medians and the ratio. Not a test: nothing here gates CI.

  PYTHONPATH=tests /usr/bin/python3 bench/startup.py --program build/blatherby [--runs 15]
"""

import argparse
import os
import statistics
import time

from rig import procs
from rig.desktop import Desktop


def time_to_window(desk, argv, caption):
    """Seconds from exec until a top-level window with that name is viewable."""
    started = time.monotonic()
    p = procs.spawn(argv, desk.env(QT_QPA_PLATFORM="xcb"), desk.log("bench"), cwd=desk.home)
    try:

        def shown():
            for w in desk.x.descendants(desk.x.root):
                a = desk.x.attributes(w)
                if a and a.map_state == 2 and not a.override_redirect and desk.x.name(w) == caption:
                    return True
            return False

        if not procs.wait_until(shown, 10.0, interval=0.002):
            raise RuntimeError(f"{argv[0]} showed no window {caption!r} within 10 s")
        return time.monotonic() - started
    finally:
        procs.stop(p, grace=1.0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--runs", type=int, default=15)
    args = ap.parse_args()
    ours, ref = [], []
    with Desktop() as desk:
        # Alternate the two, so that a noisy spell on the machine hits both alike.
        for _ in range(args.runs):
            ours.append(time_to_window(desk, [os.path.abspath(args.program)], "Blatherby"))
            ref.append(
                time_to_window(
                    desk,
                    ["xmessage", "-name", "ref", "-title", "Reference", "reference"],
                    "Reference",
                )
            )
    mo, mr = statistics.median(ours), statistics.median(ref)
    print(
        f"exec to window viewable, median of {args.runs}: blatherby {mo * 1000:.1f} ms, "
        f"xmessage {mr * 1000:.1f} ms, ratio {mo / mr:.2f}"
    )


if __name__ == "__main__":
    main()
