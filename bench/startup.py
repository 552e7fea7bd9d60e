#!/usr/bin/python3
"""What the program costs to start and to keep, on a private desktop (Xvfb + icewm with its tray +
PulseAudio), against a minimal Qt 6 Widgets program that shows the same window (bench/qt_minimal)
and against xmessage, a minimal X program, taken in turns in one run:

- exec -> window viewable: from the spawn to the X server reporting the top-level window of that
  caption viewable (mapped, and its window manager's frame too), told by X events, not polled;
- exec -> first sample: from the spawn to the first sample of its first clip at the null sink
  (the recording of its monitor; within the recorder's ~10 ms), for a program that plays;
- peak RSS: VmHWM of /proc/PID/status once the program is idle (its first clip played, no CPU
  time used for a while);
- private dirty: the sum of Private_Dirty in /proc/PID/smaps_rollup then, which no other process
  can share (Private_Clean is left out: a library's clean pages count as private only while no
  other process maps that library);
- idle wake-ups: for a program that plays, the context switches of all its threads over
  --idle-seconds once it is idle (each wake-up from a wait ends in one), which should be none.

Prints the medians and the ratios against the reference. The machine may be noisy: the ratios of
one run mean more than its absolute figures. Not a test: nothing here gates CI.

  PYTHONPATH=tests /usr/bin/python3 bench/startup.py --program build/blatherby \
      --reference build/bench/qt_minimal [--program before=OTHER/blatherby] [--runs 9] [--mappings]
"""

import argparse
import os
import random
import select
import statistics
import time

from Xlib import X, Xatom, display, error

from rig import procs
from rig.desktop import Desktop

IDLE_QUIET = 0.5  # seconds without CPU time that count as idle
TIMEOUT = 20.0


class ViewableWatch:
    """Top-level windows coming and going on the display, from its events: every window made on
    the root is watched, and each map on the way (the client's, its frame's) is checked."""

    def __init__(self, name):
        self._d = display.Display(name)
        self._d.set_error_handler(lambda *_: None)
        self._d.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._d.sync()
        self._clients = []

    def close(self):
        self._d.close()

    def _caption(self, w):
        try:
            name = w.get_full_property(self._d.intern_atom("_NET_WM_NAME"), X.AnyPropertyType)
            if name is None:
                name = w.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        except error.XError:
            return None
        if name is None:
            return None
        v = name.value
        return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)

    def _shown(self, caption):
        for w in self._clients:
            try:
                a = w.get_attributes()
            except error.XError:
                continue
            if a.map_state == X.IsViewable and self._caption(w) == caption:
                return True
        return False

    def wait(self, caption, timeout):
        """time.monotonic() when a top-level window of that caption was seen viewable."""
        deadline = time.monotonic() + timeout
        while True:
            changed = False
            while self._d.pending_events():
                e = self._d.next_event()
                if e.type == X.CreateNotify and not e.override:
                    # Its own map and name changes, wherever the window manager puts it.
                    e.window.change_attributes(
                        event_mask=X.StructureNotifyMask | X.PropertyChangeMask
                    )
                    self._clients.append(e.window)
                    changed = True
                elif e.type in (X.MapNotify, X.PropertyNotify, X.ReparentNotify):
                    changed = True
                elif e.type == X.DestroyNotify:
                    self._clients = [w for w in self._clients if w.id != e.window.id]
            if changed:
                self._d.sync()
                if self._shown(caption):
                    return time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            # The round trips above may have read events into the queue: those first.
            if not self._d.pending_events():
                select.select([self._d.fileno()], [], [], left)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def wait_idle(pids, timeout, quiet=IDLE_QUIET):
    """Until the processes used no CPU time (less than a clock tick) for `quiet` seconds."""
    deadline = time.monotonic() + timeout
    last, since = sum(cpu_ticks(p) for p in pids), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.02)
        now = sum(cpu_ticks(p) for p in pids)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return True
    return False


def context_switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def kib(path, key):
    with open(path) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return None


def mappings(pid):
    """(Rss, Private_Dirty) in KiB per mapped file or kind of anonymous memory."""
    out = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = line.split()
            if "-" in head[0] and ":" not in head[0]:
                name = head[5] if len(head) > 5 else "[anonymous]"
                name = os.path.basename(name) if name.startswith("/") else name
                out.setdefault(name, [0, 0])
            elif head[0] == "Rss:":
                out[name][0] += int(head[1])
            elif head[0] == "Private_Dirty:":
                out[name][1] += int(head[1])
    return out


def settle_pages(path):
    """Writes back a file just built and drops it from the page cache, so that the runs read it
    as they would read an installed program. Until the kernel writes it back (minutes later),
    smaps counts its mapped pages, dirty in the page cache, as the program's Private_Dirty; and
    the linker's writes leave it in large folios, which a fault maps whole, adding to its RSS."""
    if os.path.dirname(path):
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


class Subject:
    def __init__(self, label, argv, caption, plays):
        self.label = label
        self.argv = argv
        self.caption = caption
        self.plays = plays
        self.viewable, self.sample, self.hwm, self.dirty, self.wakeups = [], [], [], [], []
        self.maps = None


def run_once(desk, watch, s, want_mappings, idle_seconds=0.0):
    rec = desk.recorder
    heard_from = rec.position()
    started = time.monotonic()
    p = procs.spawn(s.argv, desk.env(QT_QPA_PLATFORM="xcb"), desk.log(s.label), cwd=desk.home)
    try:
        shown = watch.wait(s.caption, TIMEOUT)
        if shown is None:
            raise RuntimeError(f"{s.label} showed no window {s.caption!r} in {TIMEOUT} s")
        s.viewable.append(shown - started)
        if s.plays:
            at = rec.wait_for_sound(heard_from, TIMEOUT)
            if at is None:
                raise RuntimeError(f"{s.label} played nothing in {TIMEOUT} s")
            heard = rec.offset_near(started - 1.0, time.monotonic()) + at / rec.rate
            s.sample.append(heard - started)
            rec.wait_for_quiet(at)
            # A pause within a long clip is quiet too: idle is once its stream has gone.
            if not procs.wait_until(lambda: not desk.sound.streaming(), TIMEOUT):
                raise RuntimeError(f"{s.label}'s clip did not end in {TIMEOUT} s")
        if not wait_idle([p.pid], TIMEOUT):
            raise RuntimeError(f"{s.label} did not settle in {TIMEOUT} s")
        s.hwm.append(kib(f"/proc/{p.pid}/status", "VmHWM"))
        s.dirty.append(kib(f"/proc/{p.pid}/smaps_rollup", "Private_Dirty"))
        if s.plays and idle_seconds > 0:
            before = context_switches(p.pid)
            time.sleep(idle_seconds)
            s.wakeups.append(context_switches(p.pid) - before)
        if want_mappings:
            s.maps = mappings(p.pid)
    finally:
        procs.stop(p, grace=1.0)
        # The next start finds the desktop done with this one's windows and icon.
        wait_idle(desk.server_pids(), 2.0, quiet=0.1)


def print_table(subjects, runs):
    ref = subjects[1]

    def cell(values, ref_values, unit, scale, digits):
        if not values:
            return "n/a"
        m = statistics.median(values) * scale
        text = f"{m:.{digits}f} {unit}"
        if ref_values and values is not ref_values:
            text += f" ({m / (statistics.median(ref_values) * scale):.2f}x)"
        return text

    rows = [
        ("", "exec->viewable", "exec->first sample", "peak RSS", "private dirty", "idle wake-ups")
    ]
    for s in subjects:
        rows.append(
            (
                s.label,
                cell(s.viewable, ref.viewable, "ms", 1000, 1),
                cell(s.sample, None, "ms", 1000, 1),
                cell(s.hwm, ref.hwm, "MiB", 1 / 1024, 1),
                cell(s.dirty, ref.dirty, "MiB", 1 / 1024, 2),
                f"{max(s.wakeups)} max" if s.wakeups else "n/a",
            )
        )
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    print(f"medians of {runs} runs taken in turns; (ratio) against {ref.label}")
    for r in rows:
        print(
            "  ".join(
                c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))
            )
        )


def print_mappings(s):
    print(f"\n{s.label}: RSS and private dirty by mapping, last run (KiB)")
    total = [sum(v[0] for v in s.maps.values()), sum(v[1] for v in s.maps.values())]
    print(f"  {'total':<40}{total[0]:>8}{total[1]:>8}")
    for name, (rss, dirty) in sorted(s.maps.items(), key=lambda kv: -kv[1][0]):
        if rss >= 100 or dirty >= 100:
            print(f"  {name:<40}{rss:>8}{dirty:>8}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument(
        "--program",
        action="append",
        required=True,
        help="the program, or LABEL=PATH (again for another build of it, in the same turns)",
    )
    ap.add_argument("--reference", required=True, help="bench/qt_minimal")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--idle-seconds", type=float, default=2.0, help="0: no wake-up count")
    ap.add_argument("--mappings", action="store_true", help="also RSS by mapping, last run")
    ap.add_argument(
        "--samples", action="store_true", help="also every run's exec->viewable and idle wake-ups"
    )
    args = ap.parse_args()

    programs = []
    for given in args.program:
        label, _, path = given.rpartition("=")
        programs.append(
            Subject(label or "blatherby", [os.path.abspath(path)], "Blatherby", plays=True)
        )
    subjects = [
        programs[0],
        Subject(
            "minimal Qt window",
            [os.path.abspath(args.reference), "Reference"],
            "Reference",
            plays=False,
        ),
        Subject(
            "xmessage", ["xmessage", "-title", "XMessage", "reference"], "XMessage", plays=False
        ),
    ] + programs[1:]

    for s in subjects:
        settle_pages(s.argv[0])
    with Desktop() as desk:
        watch = ViewableWatch(desk.display_name)
        try:
            # One turn unmeasured: the first start of each fills the caches the others find.
            warm = [Subject(s.label, s.argv, s.caption, s.plays) for s in subjects]
            for s in warm:
                run_once(desk, watch, s, False)
            # In turns, so that a noisy spell on the machine hits each alike, in an order drawn
            # anew each round, so that none always follows the same one.
            order = random.Random(27)
            for i in range(args.runs):
                for s in order.sample(subjects, len(subjects)):
                    run_once(
                        desk, watch, s, args.mappings and i == args.runs - 1, args.idle_seconds
                    )
        finally:
            watch.close()
    print_table(subjects, args.runs)
    if args.samples:
        for s in subjects:
            print(
                f"{s.label}: exec->viewable, ms, sorted: "
                + " ".join(f"{v * 1000:.0f}" for v in sorted(s.viewable))
            )
            if s.wakeups:
                print(f"{s.label}: idle wake-ups, by run: " + " ".join(map(str, s.wakeups)))
    if args.mappings:
        for s in subjects:
            print_mappings(s)


if __name__ == "__main__":
    main()
