"""The base of every end-to-end scenario: a fresh private desktop (one per class on desktops
slow to start, where the class says so) and a fresh program per test, what a person would check
(the picture on screen, the clip heard), one-line failure messages, and the screenshots,
recording and logs of a failed test kept under the artifacts folder."""

import argparse
import contextlib
import os
import re
import sys
import time
import unittest

from . import catalogue as catmod
from . import procs
from .audio import QUIET, RATE, Library, zero_fill
from .desktop import BACKGROUND, KINDS, SCREEN, TRAY_KINDS, Desktop
from .image import GREYED, Pictures, differing, grab, menu_rows, side_by_side
from .program import Program
from .session import RigError

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


class Config:
    program = os.environ.get("BLATHERBY_PROGRAM", os.path.join(REPO, "build", "blatherby"))
    resources = os.environ.get("BLATHERBY_RESOURCES", os.path.join(REPO, "resources"))
    artifacts = os.environ.get("BLATHERBY_ARTIFACTS", os.path.join(REPO, "build", "e2e-artifacts"))
    catalogue_dump = os.environ.get(
        "BLATHERBY_CATALOGUE_DUMP", os.path.join(REPO, "build", "src", "app", "catalogue_dump")
    )
    # What catalogue_dump printed, kept in a file: for a build whose catalogue_dump does not run
    # here by itself (the Windows one).
    catalogue = os.environ.get("BLATHERBY_CATALOGUE")
    desktop = os.environ.get("BLATHERBY_DESKTOP", "icewm")


_shared = {}
# The desktop of each scenario class whose tests share one (Scenario.shared_desktop_on).
_class_desktops = {}


def shared():
    """The catalogue, the clips and the pictures, loaded once per test process."""
    if not _shared:
        if Config.catalogue:
            with open(Config.catalogue) as f:
                _shared["catalogue"] = catmod.Catalogue(f.read())
        else:
            _shared["catalogue"] = catmod.Catalogue.from_dump(Config.catalogue_dump)
        _shared["library"] = Library(
            os.path.join(Config.resources, "wave"), os.path.join(Config.resources, "sound")
        )
        _shared["pictures"] = Pictures(os.path.join(Config.resources, "bitmap"))
    return _shared["catalogue"], _shared["library"], _shared["pictures"]


class Scenario(unittest.TestCase):
    tray = True  # start the desktop with a tray host, where the desktop has one
    desktops = ("icewm",)  # the desktop kinds whose run of the file holds this class's tests
    sound = "pulseaudio"  # the kind of sound server (rig.sound.KINDS)
    scale = 1  # device pixels to one of the program's pixels, where a scenario sets a scale
    screen = SCREEN
    # The desktop kinds (slow to start) on which the class's tests take turns on one desktop,
    # started for the first test and stopped after the last; each test still starts its program.
    shared_desktop_on = ()
    longMessage = False  # a failure is our one line, not unittest's diff plus it

    @staticmethod
    def _desktop(tray, sound="pulseaudio", screen=SCREEN):
        kind = Config.desktop
        return Desktop(tray=tray and kind in TRAY_KINDS, sound=sound, kind=kind, screen=screen)

    def setUp(self):
        # What a failure report reads, there even when the set-up itself fails.
        self._seats = []
        self.shots = []
        self.notes = []
        self.program = self.rec = self.desktop = None
        self.cat, self.clips, self.pictures = shared()
        if self._shares_desktop():
            self._shared_desktop()
        else:
            self.desktop = self._desktop(self.tray, self.sound, self.screen)
            self.addCleanup(self._finish)
            self.desktop.start()
        self.note(f"rig up in {self.desktop.timings['total']:.2f} s on {self.desktop.display_name}")
        self.x = self.desktop.x
        self.rec = self.desktop.recorder
        self.program = Program(self.desktop, Config.program)

    @classmethod
    def _shares_desktop(cls):
        return Config.desktop in cls.shared_desktop_on

    def _shared_desktop(self):
        cls = type(self)
        self.addCleanup(self._finish)
        if cls not in _class_desktops:
            self.desktop = self._desktop(self.tray, self.sound, self.screen)
            _class_desktops[cls] = (self.desktop, None)
            self.note(f"a desktop shared by the tests of {cls.__name__}")
            try:
                self.desktop.start()
            except Exception as e:
                # The next tests fail at once for the same reason, not after another wait.
                _class_desktops[cls] = (self.desktop, e)
                raise
        self.desktop, failed = _class_desktops[cls]
        if failed:
            raise RigError(f"the desktop shared by the tests of {cls.__name__} failed: {failed}")

    @classmethod
    def tearDownClass(cls):
        d, _ = _class_desktops.pop(cls, (None, None))
        if d is not None:
            d.stop()
            d.remove()
        super().tearDownClass()

    def _finish(self):
        reports = []
        if self.program is not None:
            self.program.stop()
            reports = self.program.sanitizer_reports()
        if not self._shares_desktop():
            self.desktop.stop()
        for d, p in self._seats:
            p.stop()
            reports += p.sanitizer_reports()
            d.stop()
        if reports:
            first = reports[0].strip().splitlines()
            self.fail(
                f"expected no report from the sanitizers; {len(reports)} came, the first: "
                + " / ".join(first[:12])
            )

    def add_seat(self, tray=True):
        """A second private desktop with its own program, for scenarios that compare two runs
        side by side; use it inside `with self.on(seat):`."""
        d = self._desktop(tray)
        seat = (d, Program(d, Config.program))
        self._seats.append(seat)
        d.start()
        return seat

    @contextlib.contextmanager
    def on(self, seat):
        saved = self.desktop, self.x, self.rec, self.program
        d, p = seat
        self.desktop, self.x, self.rec, self.program = d, d.x, d.recorder, p
        try:
            yield
        finally:
            self.desktop, self.x, self.rec, self.program = saved

    def run(self, result=None):
        result = result if result is not None else self.defaultTestResult()
        before = len(result.failures) + len(result.errors)
        try:
            return super().run(result)
        finally:
            if len(result.failures) + len(result.errors) > before:
                self._keep_artifacts()
            elif os.environ.get("BLATHERBY_E2E_NOTES"):
                sys.stderr.write("\n" + "\n".join(self.notes) + "\n")
            if getattr(self, "desktop", None) is not None and not self._shares_desktop():
                self.desktop.remove()
            for d, _ in getattr(self, "_seats", []):
                d.remove()

    def _keep_artifacts(self):
        module = sys.modules[type(self).__module__]
        name = os.path.splitext(os.path.basename(getattr(module, "__file__", "scenario")))[0]
        if Config.desktop != KINDS[0]:
            name += "-" + Config.desktop
        d = os.path.join(Config.artifacts, name, self._testMethodName)
        os.makedirs(d, exist_ok=True)
        for f in os.listdir(d):
            os.remove(os.path.join(d, f))
        for i, s in enumerate(self.shots):
            label = re.sub(r"[^A-Za-z0-9.]+", "-", s.label).strip("-")
            s.image.save(os.path.join(d, f"{i:02d}-{label}.png"))
        if self.rec is not None:
            self.rec.save(os.path.join(d, "recording.wav"))
            try:
                heard = self.clips.identify(self.rec.samples())
                self.note("whole recording: " + (", ".join(map(repr, heard)) or "silence"))
            except Exception as e:  # the report must not hide the failure
                self.note(f"could not analyse the recording: {e}")
        if self.desktop is not None:
            self.desktop.keep_logs(d)
        for i, (desk, _) in enumerate(self._seats, 2):
            sub = os.path.join(d, f"seat-{i}")
            desk.keep_logs(sub)
            if desk.recorder is not None:
                desk.recorder.save(os.path.join(sub, "recording.wav"))
        with open(os.path.join(d, "notes.txt"), "w") as f:
            f.write("\n".join(self.notes) + "\n")
        sys.stderr.write(f"\n{self.id()}: screenshots, recording and logs kept in {d}\n")

    def note(self, text):
        self.notes.append(f"[{time.monotonic():.3f}] {text}")

    # --- seeing ----------------------------------------------------------------------------

    def shot(self, label):
        s = grab(self.x, self.desktop.screen, label)
        self.shots.append(s)
        return s

    def _client(self, window):
        # A window id, or its client rectangle read earlier (the window may be gone by now).
        return window if isinstance(window, tuple) else self.program.client_rect(window)

    def picture_shown(self, shot, window):
        """(name of the picture the client area shows exactly, or None; the closest one and its
        count of differing pixels)."""
        seen = shot.region(self._client(window))
        best = (None, None)
        for name, at in catmod.PICTURE_AT.items():
            if name not in self.pictures:
                continue
            n, _ = differing(seen, self.pictures.client_with(name, at, catmod.CLIENT, self.scale))
            if n == 0:
                return name, (name, 0)
            if best[1] is None or n < best[1]:
                best = (name, n)
        return None, best

    def assert_picture(self, shot, window, name, why):
        """The client area is black with picture name at its place, pixel for pixel."""
        seen = shot.region(self._client(window))
        at = catmod.PICTURE_AT[name]
        expected = self.pictures.client_with(name, at, catmod.CLIENT, self.scale)
        n, box = differing(seen, expected)
        if n:
            self.shots.append(
                type(shot)(
                    side_by_side(seen, expected), shot.taken, f"{shot.label}-seen-expected-diff"
                )
            )
            other, _ = self.picture_shown(shot, window)
            also = f" (it is exactly {other})" if other else ""
            self.fail(
                f"expected the {name} bitmap at {at} on black {why}; saw {n} of "
                f"{seen.size[0] * seen.size[1]} pixels differ within {box}{also}"
            )

    # --- hearing ---------------------------------------------------------------------------

    def assert_centred(self, w, what, detail=""):
        """The window's frame, title bar included, centred on the screen. kwin tells no frame
        before the map (no _NET_REQUEST_FRAME_EXTENTS): its frame is read from its own window,
        and the program has it placed by gravity, which rounds to a pixel."""
        if Config.desktop == "plasma":
            (ox, oy, ow, oh), slack = self.program.frame_rect(w), 1
        else:
            (ox, oy, ow, oh), slack = self.program.outer_rect(w), 0
        centre = ((self.screen[0] - ow) // 2, (self.screen[1] - oh) // 2)
        self.assertTrue(
            abs(ox - centre[0]) <= slack and abs(oy - centre[1]) <= slack,
            f"expected the {ow} x {oh} {what} centred at {centre}"
            f"{f' within {slack} px' if slack else ''}; saw it at ({ox}, {oy}){detail}",
        )

    def place_of(self, w):
        """Where the window's frame is, as the user sees it: kwin's frame is its own window's."""
        if Config.desktop == "plasma":
            return self.program.frame_rect(w)
        return self.program.outer_rect(w)

    def move_by_user(self, w):
        """Moves the window off the centre, as a user would; returns its frame's new place."""
        centred = self.place_of(w)
        self.program.move_window(w, 100, 150)
        if not self.wait_for(lambda: self.place_of(w) != centred, 2):
            self.fail(f"expected xdotool to move the window from {centred}; it did not move")
        place = self.place_of(w)
        self.note(f"moved by the user from {centred} to {place}")
        return place

    def assert_back_where_it_was(self, w, place, when, timeout=3):
        """The hidden window shown again, the same window, its frame where it was."""
        back = self.wait_for(self.program.main_window, timeout)
        if not back:
            self.fail(f"expected the hidden window back within {timeout} s {when}; it stays hidden")
        self.assertEqual(back, w, f"expected the same window {w:#x} back {when}; saw {back:#x}")
        self.wait_for(lambda: self.place_of(w) == place, 2)
        self.assertEqual(
            self.place_of(w),
            place,
            f"expected the window back where it was {place} {when}; it came back at "
            f"{self.place_of(w)}",
        )

    def mark(self):
        """The recording's current position, to ask later what was heard since."""
        return self.rec.position()

    def heard(self, since, timeout=20.0):
        """The clips heard since the mark, once the sound has stopped for good: a sound that
        matches no clip yet may be a clip with a pause in it, so it gets the longest pause any
        clip has to go on."""
        deadline = time.monotonic() + timeout
        while True:
            end = self.rec.wait_for_quiet(since, QUIET, max(0.0, deadline - time.monotonic()))
            if end is None:
                self.fail(f"expected the sound to stop within {timeout:.0f} s; it went on")
            x = self.rec.samples(since)
            found = self.clips.identify(x)
            quiet = (len(x) - (end - since)) / RATE
            # A clip is told by its start, before it has ended: wait for its end as well, or the
            # next action's mark would cut its tail into "an unknown sound".
            done = (
                found
                and found[-1].name
                and (len(x) >= found[-1].end + RATE // 20 or time.monotonic() >= deadline)
            )
            if not found or done or quiet > self.clips.longest_pause + 0.1:
                break
            time.sleep(0.05)
        for h in found:
            h.start += since
            h.end += since
        self.note("heard: " + (", ".join(map(repr, found)) or "nothing"))
        if self.rec.zero_fill_is_silence:
            filled = int(zero_fill(self.rec.samples(since, raw=True)).sum())
            if filled:
                self.note(f"heard as silence: {filled * 1000 / RATE:.0f} ms of zero fill")
        return found

    def wait_sound(self, since, timeout, what):
        onset = self.rec.wait_for_sound(since, timeout)
        if onset is None:
            self.fail(f"expected {what} within {timeout:.1f} s; heard silence")
        return onset

    def expect_one_clip(self, since, what, timeout=20.0):
        found = self.heard(since, timeout)
        if len(found) != 1 or found[0].name is None:
            self.fail(f"expected exactly one clip ({what}); heard {found or 'nothing'}")
        return found[0]

    def expect_silence(self, since, seconds, what):
        """Nothing is heard for `seconds` from the mark."""
        deadline = self.rec.time_of(since) + seconds
        onset = self.rec.wait_for_sound(since, max(0.0, deadline - time.monotonic()))
        if onset is not None and self.rec.time_of(onset) <= deadline:
            found = self.heard(onset)
            self.fail(
                f"expected silence {what}; heard {found or 'a sound'} "
                f"{(onset - since) / RATE:.2f} s after the action"
            )

    def during(self, shot, clip):
        """True when the shot was taken while clip was being heard."""
        return self.rec.time_of(clip.start) - 0.02 <= shot.taken <= self.rec.time_of(clip.end)

    # --- the program -----------------------------------------------------------------------

    def start_program(self):
        """Starts the program, waits for its window and its start-up clip. Returns (window,
        screenshot taken while the clip played, the clip heard)."""
        since = self.mark()
        self.program.start()
        w = self.program.wait_main_window(10)
        if not w:
            self.fail('expected the main window "Blatherby" within 10 s of start; none mapped')
        self.note(
            f"main window {w:#x} mapped {time.monotonic() - self.program.started:.2f} s "
            "after start"
        )
        self.wait_sound(since, 10, "the start-up clip")
        s = self.shot("start-up clip playing")
        clip = self.expect_one_clip(since, "the start-up clip")
        return w, s, clip

    def cast_of(self, clip):
        return self.cat.cast_of(clip.name)

    def plays_clip(self, action, what, timeout=5.0):
        """Does action, waits for the clip it starts and screenshots the screen while it plays.
        Returns (the one clip heard, the screenshot)."""
        since = self.mark()
        action()
        self.wait_sound(since, timeout, f"a clip after {what}")
        s = self.shot(f"clip after {what}")
        return self.expect_one_clip(since, f"after {what}"), s

    def assert_cast_picture(self, shot, window, clip, when):
        """The shot, taken while clip played, shows exactly the picture of clip's cast member."""
        member = self.cast_of(clip)
        if member is None:
            self.fail(f"expected a numbered clip {when}; heard {clip.name}")
        if not self.during(shot, clip):
            self.fail(
                f"expected to screenshot while {clip.name} played {when}; the shot came "
                f"{shot.taken - self.rec.time_of(clip.start):+.2f} s from its start"
            )
        self.assert_picture(
            shot, window, member.picture, f"while {member.name}'s clip {clip.name} played ({when})"
        )
        return member

    def picture_point(self, picture):
        """A client point inside both the drawn bitmap and its frame: a double-click target."""
        ax, ay = catmod.PICTURE_AT[picture]
        w, h = self.pictures[picture].size
        fx, fy, fw, fh = catmod.FRAME[picture]
        cw, ch = catmod.CLIENT
        x0, x1 = max(ax, fx, 0), min(ax + w, fx + fw, cw)
        y0, y1 = max(ay, fy, 0), min(ay + h, fy + fh, ch)
        return (x0 + x1) // 2, (y0 + y1) // 2

    def open_menu_with_key(self, w):
        self.program.focus(w)
        self.program.key("Menu")
        return self.wait_menu("the context-menu key")

    def settled(self, rect, label, timeout=3.0):
        """A shot once rect has been painted: no desktop colour left in it and the same in two
        grabs in a row (a window is mapped before it is painted)."""
        deadline = time.monotonic() + timeout
        last = None
        while True:
            s = grab(self.x, self.desktop.screen, label)
            region = s.region(rect)
            painted = BACKGROUND not in {c for _, c in region.getcolors(1 << 16)}
            if painted and last is not None and last.tobytes() == region.tobytes():
                self.shots.append(s)
                return s
            last = region if painted else None
            if time.monotonic() >= deadline:
                self.shots.append(s)
                return s
            time.sleep(0.03)

    def assert_still_works(self, w, why):
        """The program still runs, and its window menu opens and plays what is chosen from it."""
        self.assertTrue(self.program.running(), f"expected the program running {why}")
        if self.program.menus():
            self.close_menu(why)
        self.program.move_to_client(w, 60, 10)
        self.program.click(3)
        self.wait_menu(f"a right click on the window {why}")
        clip = self.cat.clip("fenn1")
        heard, _ = self.plays_clip(
            lambda: self.choose([clip.cast.name, clip.caption]), f"choosing fenn1 {why}"
        )
        self.assertEqual(heard.name.lower(), "fenn1", f"expected fenn1 {why}; heard {heard.name}")

    def wait_menu(self, how, count=1, timeout=3):
        menus = self.wait_for(
            lambda: self.program.menus()[:count] if len(self.program.menus()) >= count else None,
            timeout,
        )
        if not menus:
            self.fail(
                f"expected the menu to open after {how}; no menu window appeared in {timeout} s"
            )
        return menus[0]

    def close_menu(self, why):
        # A menu that closed by itself (a focus change reaching the program late) is a fault.
        if not self.program.menus():
            self.fail(f"expected the menu still open {why}, to close it; it had closed by itself")
        self.program.key("Escape")
        if not self.wait_for(lambda: not self.program.menus(), 2):
            self.fail(f"expected Escape to close the menu {why}; it stayed open")

    def greyed_items(self, menu, how):
        """The top-level items the open window menu shows greyed, read from its picture."""
        rect = self.program.client_rect(menu)
        rows = menu_rows(self.settled(rect, f"menu opened by {how}").region(rect))
        items = catmod.top_items(self.cat)
        if [r.separator for r in rows] != [i is None for i in items]:
            self.fail(
                f"expected the menu opened by {how} to show {len(items)} rows (separators at "
                f"{[n for n, i in enumerate(items) if i is None]}); its picture has "
                f"{len(rows)} (separators at {[n for n, r in enumerate(rows) if r.separator]})"
            )
        return {i for i, r in zip(items, rows) if i is not None and r.darkest > GREYED}

    def choose(self, path):
        """Chooses path in the open menu with the keyboard."""
        self.program.key(*catmod.menu_keys(self.cat, path))

    def wait_for(self, predicate, timeout, interval=0.01):
        return procs.wait_until(predicate, timeout, interval)


class _Loader(unittest.TestLoader):
    """Loads the scenario classes that run on the chosen desktop kind."""

    def loadTestsFromTestCase(self, case):
        if issubclass(case, Scenario) and Config.desktop not in case.desktops:
            return self.suiteClass()
        return super().loadTestsFromTestCase(case)


def main():
    """Runs the scenarios of the calling module: --program, --resources, --artifacts,
    --catalogue-dump (or --catalogue, its output in a file) as CTest passes them, and --desktop
    (the kind to run on); the rest goes to unittest."""
    p = argparse.ArgumentParser()
    p.add_argument("--desktop", choices=KINDS, default=Config.desktop)
    p.add_argument("--program", default=Config.program)
    p.add_argument("--resources", default=Config.resources)
    p.add_argument("--artifacts", default=Config.artifacts)
    p.add_argument("--catalogue-dump", default=Config.catalogue_dump)
    p.add_argument("--catalogue", default=Config.catalogue)
    args, rest = p.parse_known_args()
    Config.program = os.path.abspath(args.program)
    Config.resources = os.path.abspath(args.resources)
    Config.artifacts = os.path.abspath(args.artifacts)
    Config.catalogue_dump = os.path.abspath(args.catalogue_dump)
    Config.catalogue = args.catalogue and os.path.abspath(args.catalogue)
    Config.desktop = args.desktop
    needed = [(Config.program, "blatherby")]
    if Config.catalogue:
        if not os.path.isfile(Config.catalogue):
            sys.exit(f"{Config.catalogue} is not there: write catalogue_dump's output to it first")
    else:
        needed.append((Config.catalogue_dump, "catalogue_dump"))
    for path, target in needed:
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is not there: build the {target} target first")
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2, testLoader=_Loader())
