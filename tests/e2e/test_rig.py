"""Checks of the rig itself, with stand-ins for the program: if these fail, the scenarios'
verdicts mean nothing. The desktop is private and complete, the taskbar check sees an ordinary
window's button, the recorder and matcher name clips, the watcher and host on the bus register,
read and click a stand-in item, and every process goes when the rig does."""

import asyncio
import os
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

import numpy as np
from dbus_next import Message, MessageType, PropertyAccess, Variant
from dbus_next.aio import MessageBus
from dbus_next.service import ServiceInterface, dbus_property, method, signal as dbus_signal

from rig import audio, latency, procs, sni
from rig.bus import SessionBus
from rig.case import Config, main, shared
from rig.desktop import BACKGROUND, Desktop
from rig.session import Session

# dbus-next reads D-Bus signatures from the annotations.
S, O, INT, U, B, V, IIAS, LAYOUT = "s", "o", "i", "u", "b", "v", "as", "u(ia{sv}av)"


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie has finished: only its parent has not looked yet.
    with open(f"/proc/{pid}/stat") as f:
        return f.read().split(") ", 1)[1][0] != "Z"


def _chunk(cid, body, pad=True):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if pad and len(body) % 2 else b"")


def _riff(body, size_delta=0):
    return b"RIFF" + struct.pack("<I", 4 + len(body) + size_delta) + b"WAVE" + body


class WaveReader(unittest.TestCase):
    """The clips have odd layouts on purpose; the reader must decode every one of them."""

    longMessage = False

    def test_layouts_decode_to_the_same_samples(self):
        pcm = bytes([128, 255, 0, 128, 192])  # odd length: needs a pad byte
        want = (np.frombuffer(pcm, np.uint8).astype(float) - 128) / 128
        fmt = _chunk(b"fmt ", struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8))
        fmt18 = _chunk(b"fmt ", struct.pack("<HHIIHHH", 1, 1, 8000, 8000, 1, 8, 0))
        fact = _chunk(b"fact", struct.pack("<I", len(pcm)))
        data = _chunk(b"data", pcm)
        cases = {
            "plain": _riff(fmt + data),
            "fact chunk and 18-byte fmt": _riff(fmt18 + fact + data),
            "chunks after data": _riff(fmt + data + _chunk(b"LIST", b"INFOjunk!")),
            "no pad byte at the end": _riff(fmt + _chunk(b"data", pcm, pad=False)),
            "no pad byte before a chunk": _riff(
                fmt + _chunk(b"data", pcm, pad=False) + _chunk(b"mark", b"\1\2")
            ),
            "odd chunk before data, no pad": _riff(fmt + _chunk(b"alia", b"abc", pad=False) + data),
            "RIFF size one short": _riff(fmt + data, -1),
            "data size past the end": _riff(fmt + b"data" + struct.pack("<I", 999) + pcm),
        }
        with tempfile.TemporaryDirectory() as d:
            for what, blob in cases.items():
                path = os.path.join(d, "x.wav")
                with open(path, "wb") as f:
                    f.write(blob)
                w = audio.read_wave(path)
                self.assertEqual(w.rate, 8000, f"{what}: expected rate 8000; read {w.rate}")
                # The data is what a copy of the clip in the plainest layout takes over.
                self.assertEqual(w.data, pcm, f"{what}: expected data {pcm}; read {w.data}")
                got = w.samples()
                self.assertEqual(
                    got.tolist(),
                    want.tolist(),
                    f"{what}: expected samples {want.tolist()}; read {got.tolist()}",
                )

    def test_sixteen_bit_samples_are_read_and_malformed_files_refused(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "x.wav")
            fmt16 = _chunk(b"fmt ", struct.pack("<HHIIHH", 1, 1, 44100, 88200, 2, 16))
            with open(path, "wb") as f:
                f.write(_riff(fmt16 + _chunk(b"data", struct.pack("<3h", 0, 16384, -32768))))
            self.assertEqual(audio.read_wave(path).samples().tolist(), [0.0, 0.5, -1.0])
            for what, blob in (
                ("no data chunk", _riff(fmt16)),
                ("not RIFF", b"RIFX" + b"\0" * 40),
                ("no fmt chunk", _riff(_chunk(b"data", b"\0\0"))),
            ):
                with open(path, "wb") as f:
                    f.write(blob)
                with self.assertRaises(audio.WaveError, msg=f"expected {what} refused"):
                    audio.read_wave(path)


class _Recording:
    """A recorder stand-in: samples made up front, sample 0 heard at time 100 s."""

    T0 = 100.0

    def __init__(self, x, stall_at=None, stall=0.0):
        """The server stood still for `stall` seconds at time stall_at, and the recording lacks
        that stretch: what came after arrived that much later than its place in the samples."""
        self.x = x
        self.stall_at, self.stall = stall_at, stall

    def samples(self, start=0, end=None):
        return self.x[start:end]

    def offset_near(self, begin, end):
        after = self.stall_at is not None and begin >= self.stall_at
        return self.T0 + (self.stall if after else 0.0)


class SlipTolerance(unittest.TestCase):
    """A sound server that misses a cycle delays the rest of a clip by a period; the matcher and
    the timing take that, and still see a gap, a cut or noise of the player's."""

    def test_a_missed_cycle_passes_and_a_gap_a_cut_or_noise_do_not(self):
        clip = shared()[1]["Quince3"]
        x = clip.samples
        at = clip.onset + int(0.6 * (clip.offset - clip.onset))
        period = 256  # PipeWire's quantum at 44.1 kHz here: 5.8 ms
        # The matcher compares the clip PIECE by PIECE: there no one lag fits the piece.
        mid = (at // audio.PIECE) * audio.PIECE + audio.PIECE // 2
        noise = np.random.default_rng(1).uniform(-1, 1, audio.RATE // 50)
        cases = [
            # what, recording of the clip, heard whole, late (samples), lost (samples)
            ("as it is", x, True, 0, 0),
            ("a missed cycle", np.concatenate((x[:at], np.zeros(period), x[at:])), True, 256, 0),
            (
                "a missed cycle in the middle of a piece the matcher compares",
                np.concatenate((x[:mid], np.zeros(period), x[mid:])),
                True,
                256,
                0,
            ),
            (
                "two missed cycles",
                np.concatenate(
                    (x[:at], np.zeros(period), x[at : at + 4410], np.zeros(period), x[at + 4410 :])
                ),
                True,
                512,
                0,
            ),
            (
                "a 0.2 s gap",
                np.concatenate((x[:at], np.zeros(audio.RATE // 5), x[at:])),
                False,
                0,
                0,
            ),
            ("20 ms skipped", np.concatenate((x[:at], x[at + audio.RATE // 50 :])), False, 0, 0),
            ("20 ms of noise", np.concatenate((x[:at], noise, x[at + len(noise) :])), False, 0, 0),
        ]
        lead = np.zeros(audio.RATE // 2)
        for what, rec, whole, late, lost in cases:
            with self.subTest(what):
                y = np.concatenate((lead, rec, np.zeros(audio.RATE)))
                heard = shared()[1].identify(y)
                self.assertTrue(heard, f"{what}: nothing heard")
                h = heard[0]
                # Not whole: either no clip at all, or that clip not heard whole.
                ok = (
                    h.name == "Quince3"
                    and h.score > audio.WHOLE_SCORE
                    and h.lost == 0
                    and h.late <= 2 * period
                )
                self.assertEqual(
                    ok, whole, f"{what}: score {h.score:.3f}, {h.late} late, {h.lost} lost"
                )
                call_ns = round((_Recording.T0 + 0.45) * 1e9)
                return_ns = call_ns + round((0.05 + len(rec) / audio.RATE) * 1e9)
                play = latency.analyse(_Recording(y), clip, call_ns, return_ns)
                played_whole = (
                    play.correlation > 0.9
                    and play.lost_ms == 0
                    and play.slip_ms <= 30
                    and play.mismatch_ms <= 10
                )
                self.assertEqual(played_whole, whole, f"{what}: {play}")
                if whole:
                    self.assertAlmostEqual(h.late, late, delta=2, msg=what)
                    self.assertAlmostEqual(play.slip_ms, late * 1000 / audio.RATE, delta=0.1)
                    self.assertAlmostEqual(play.start_latency_ms, 50, delta=0.1, msg=what)
                    self.assertLess(abs(play.drift_ms), 0.1, what)

    def test_a_stall_of_the_server_after_the_last_sample_is_told_apart(self):
        clip = shared()[1]["Quince3"]
        x = clip.samples
        y = np.concatenate((np.zeros(audio.RATE // 2), x, np.zeros(audio.RATE)))
        call = _Recording.T0 + 0.45
        end = call + 0.05 + len(x) / audio.RATE
        cases = [
            # what, stall at, stall (s), return after the last sample (s), stalled (ms)
            ("no stall", None, 0.0, 0.005, 0),
            ("127 ms after the last sample", end + 0.002, 0.127, 0.132, 127),
            ("one longer than the wait for the return", end + 0.002, 0.3, 0.1, 100),
            ("one after the return", end + 0.2, 0.127, 0.005, 0),
        ]
        for what, at, stall, after, stalled in cases:
            with self.subTest(what):
                play = latency.analyse(
                    _Recording(y, at, stall), clip, round(call * 1e9), round((end + after) * 1e9)
                )
                self.assertAlmostEqual(play.return_after_end_ms, after * 1000, delta=0.1)
                self.assertAlmostEqual(play.stalled_ms, stalled, delta=0.1, msg=what)


class ZeroFill(unittest.TestCase):
    """Wine's driver plays zero bytes after an 8-bit clip; the Wine scenarios hear them as silence,
    and nothing of a clip's own."""

    def test_only_runs_at_full_scale_negative_are_zero_fill(self):
        clip = shared()[1]["Bertram3"]
        lead, gap = np.zeros(audio.RATE // 2), np.zeros(audio.RATE // 50)
        fill = -np.ones(945)  # 21 ms, as recorded after Bertram3 under Wine
        y = np.concatenate(
            (lead, clip.samples, gap, fill, gap, -np.ones(400), np.zeros(audio.RATE))
        )
        # A lone sample on the end code, as a resampler's overshoot may leave, stays.
        y[len(lead) + clip.onset + 100] = -1.0
        mask = audio.zero_fill(y)
        self.assertEqual(int(mask.sum()), 945 + 400)
        self.assertFalse(mask[: len(lead) + len(clip.samples)].any())
        heard = shared()[1].identify(np.where(mask, 0.0, y))
        self.assertEqual([h.name for h in heard], ["Bertram3"], f"heard {heard}")
        self.assertIsNone(shared()[1].identify(y)[-1].name, "expected the fill heard unmasked")
        # A recording read while a fill is still coming in ends on the start of one.
        cut = len(lead) + len(clip.samples) + len(gap) + 10
        self.assertEqual(int(audio.zero_fill(y[:cut]).sum()), 10)

    def test_a_read_from_inside_a_fill_hears_none_of_it(self):
        y = np.concatenate((np.zeros(1000), -np.ones(945), np.zeros(1000)))
        r, w = os.pipe()
        with open(w, "wb") as f:
            f.write((y * 32768).clip(-32768, 32767).astype("<i2").tobytes())
        rec = audio.Recorder(type("Proc", (), {"stdout": open(r, "rb")})())
        self.addCleanup(rec._pipe.close)
        rec.zero_fill_is_silence = True
        rec._thread.join(5)
        for start, end in ((1000 + 940, None), (1000 + 900, 1000 + 930), (0, 1000 + 20)):
            with self.subTest(start=start, end=end):
                x = rec.samples(start, end)
                self.assertEqual(len(x), (len(y) if end is None else end) - start)
                self.assertEqual(len(audio.loud(x)), 0, "expected the fill heard as silence")
        self.assertEqual(len(audio.loud(rec.samples(1000 + 940, raw=True))), 5)


class _StandInMenu(ServiceInterface):
    """A two-item menu whose clicks are recorded; each click changes its layout."""

    def __init__(self):
        super().__init__(sni.MENU)
        self.events = []
        self.revision = 1

    @method()
    def GetLayout(self, parent: INT, depth: INT, names: IIAS) -> LAYOUT:
        def entry(nid, props):
            return Variant("(ia{sv}av)", [nid, props, []])

        return [
            self.revision,
            [
                0,
                {"children-display": Variant("s", "submenu")},
                [
                    entry(1, {"label": Variant("s", "_Fish__and__Chips")}),
                    entry(2, {"type": Variant("s", "separator")}),
                    entry(3, {"label": Variant("s", "_Quit"), "enabled": Variant("b", False)}),
                ],
            ],
        ]

    @method()
    def Event(self, nid: INT, event: S, data: V, timestamp: U):
        self.events.append((nid, event))
        self.revision += 1
        self.LayoutUpdated(self.revision, 0)

    @dbus_signal()
    def LayoutUpdated(self, revision, parent) -> "ui":  # noqa: F821
        return [revision, parent]


class _StandInItem(ServiceInterface):
    def __init__(self):
        super().__init__(sni.ITEM)

    @dbus_property(access=PropertyAccess.READ)
    def Title(self) -> S:
        return "Stand-in"

    @dbus_property(access=PropertyAccess.READ)
    def Menu(self) -> O:
        return "/MenuBar"


class StandIn:
    """An item on the bus, on a loop of its own, as a program would be."""

    def __init__(self, address):
        self.menu = _StandInMenu()
        self._loop = asyncio.new_event_loop()
        threading.Thread(target=self._loop.run_forever, daemon=True).start()
        self.bus = self.run(self._connect(address))
        self.bus.export(sni.ITEM_PATH, _StandInItem())
        self.bus.export("/MenuBar", self.menu)

    async def _connect(self, address):
        # A bus takes the loop that is running where it is made.
        return await MessageBus(bus_address=address).connect()

    def run(self, coro, timeout=5):
        return asyncio.run_coroutine_threadsafe(asyncio.wait_for(coro, timeout), self._loop).result(
            timeout + 1
        )

    def register(self, service, timeout=5):
        return self.run(
            self.bus.call(
                Message(
                    destination=sni.WATCHER,
                    path=sni.WATCHER_PATH,
                    interface=sni.WATCHER,
                    member="RegisterStatusNotifierItem",
                    signature="s",
                    body=[service],
                )
            ),
            timeout,
        )

    def close(self):
        self.bus.disconnect()
        self._loop.call_soon_threadsafe(self._loop.stop)


class Rig(unittest.TestCase):
    longMessage = False

    def env_of(self, pid):
        with open(f"/proc/{pid}/environ", "rb") as f:
            return dict(kv.split(b"=", 1) for kv in f.read().split(b"\0") if b"=" in kv)

    def activatable_names(self, desktop):
        r = subprocess.run(
            [
                "dbus-send",
                f"--bus={desktop.bus.address}",
                "--print-reply=literal",
                "--dest=org.freedesktop.DBus",
                "/org/freedesktop/DBus",
                "org.freedesktop.DBus.ListActivatableNames",
            ],
            capture_output=True,
            text=True,
            timeout=10,
            check=True,
        )
        return [n for n in r.stdout.split() if n not in ("array", "[", "]")]

    def group_of(self, pid):
        """The processes in pid's process group."""
        out = []
        for d in os.listdir("/proc"):
            try:
                with open(f"/proc/{d}/stat") as f:
                    if d.isdigit() and int(f.read().split(") ", 1)[1].split()[2]) == pid:
                        out.append(int(d))
            except (OSError, ValueError, IndexError):
                pass
        return out

    def test_desktop_is_private_complete_and_gone_after_stop(self):
        with Desktop() as a, Desktop() as b:
            self.assertNotEqual(a.display_name, b.display_name)
            self.assertNotEqual(a.sound.socket, b.sound.socket)
            for d in (a, b):
                self.assertEqual(os.stat(d.runtime).st_mode & 0o777, 0o700)
                self.assertTrue(d.tray_owner(), "expected an owner of _NET_SYSTEM_TRAY_S0")
                self.assertIsNotNone(d.taskbar(), "expected icewm's taskbar")
                self.assertLess(d.sound.sink_latency_ms(), 50)
            env = self.env_of(a.sound.proc.pid)
            self.assertEqual(env[b"DBUS_SESSION_BUS_ADDRESS"], b"disabled:")
            self.assertTrue(env[b"HOME"].startswith(a.dir.encode()))

            # Each desktop has its own session bus, which starts nothing by itself.
            self.assertNotEqual(a.bus.address, b.bus.address)
            self.assertIn(a.runtime, a.bus.address)
            self.assertEqual(
                self.env_of(a._wm.pid)[b"DBUS_SESSION_BUS_ADDRESS"], a.bus.address.encode()
            )
            self.assertEqual(self.activatable_names(a), ["org.freedesktop.DBus"])

            # Sound played on one desktop is heard there and only there.
            lib = shared()[1]
            clip = lib["Quince1"]  # pauses inside: one clip, not three sounds
            since_a, since_b = a.recorder.position(), b.recorder.position()
            subprocess.run(["paplay", clip.path], env=a.env(), check=True, timeout=20)
            a.recorder.wait_for_quiet(since_a, audio.QUIET, 5)
            heard = lib.identify(a.recorder.samples(since_a))
            self.assertEqual([h.name for h in heard], ["Quince1"], f"heard {heard}")
            self.assertIsNone(
                b.recorder.wait_for_sound(since_b, 0.1),
                "expected the other desktop's recording to stay silent",
            )
            pids = [p.pid for p in (a._xvfb, a._wm, a.sound.proc, a.recorder.proc, a.bus.proc)]
        for pid in pids:
            self.assertFalse(_alive(pid), f"expected process {pid} gone after the rig stopped")
        self.assertFalse(os.path.exists(a.dir), "expected the rig's temp dir removed")

    def test_mutter_desktop_shows_windows_in_its_screenshots_and_goes_after_stop(self):
        with Desktop(tray=False, kind="mutter") as d:
            self.assertTrue(d.wayland_display and d.xauthority.startswith(d.runtime))
            self.assertFalse(d.tray_owner(), "expected no XEmbed tray on the mutter desktop")
            xm = procs.spawn(["xmessage", "-bg", "#ff0000", "a window"], d.env())
            try:
                w = procs.wait_until(lambda: d.client_list(), 10)
                self.assertTrue(w, "expected xmessage managed by mutter")
                procs.wait_until(lambda: d.x.viewable(w[0]), 3)
                x, y, cw, ch = d.x.geometry(w[0])
                # XWayland has nothing on its root: the rig's screenshot is made of windows.
                seen = procs.wait_until(
                    lambda: d.x.grab(0, 0, 1024, 768).getpixel((x + 1, y + 1)) == (255, 0, 0), 3
                )
                self.assertTrue(seen, "expected xmessage's red in the screenshot of its window")
                self.assertEqual(
                    d.x.grab(0, 0, 1024, 768).getpixel((x + cw + 40, y + ch + 40)), BACKGROUND
                )
            finally:
                procs.stop(xm)
            group = self.group_of(d._wm.pid)
            self.assertGreater(len(group), 1, "expected mutter to have started XWayland")
            bus = d.bus.proc.pid
        for pid in group + [bus]:
            self.assertFalse(_alive(pid), f"expected process {pid} gone after the rig stopped")

    def test_watcher_registers_an_item_and_its_host_reads_and_clicks_the_menu(self):
        session = Session()
        bus = SessionBus(session).start()
        self.addCleanup(bus.stop)
        watcher = sni.StatusNotifier(bus.address).start()
        self.addCleanup(watcher.close)
        stand_in = StandIn(bus.address)
        self.addCleanup(stand_in.close)

        reply = stand_in.register(stand_in.bus.unique_name)
        self.assertEqual(reply.message_type, MessageType.METHOD_RETURN)
        item = watcher.wait_item(1)
        self.assertEqual((item.bus_name, item.path), (stand_in.bus.unique_name, sni.ITEM_PATH))
        # An item may give its object path instead of a bus name.
        stand_in.register(sni.ITEM_PATH)
        self.assertEqual(len(watcher.items), 1, f"expected one item; {watcher.items}")

        props = watcher.properties(item)
        self.assertEqual((props["Title"], watcher.menu_path), ("Stand-in", "/MenuBar"))
        _, root = watcher.layout(item)
        self.assertEqual(
            [(c.label, c.separator, c.enabled) for c in root.children],
            [("Fish_and_Chips", False, True), ("", True, True), ("Quit", False, False)],
        )
        watcher.click(item, 1)
        self.assertEqual(stand_in.menu.events, [(1, "clicked")])
        self.assertTrue(watcher.wait_layout_update(0, 2), "expected LayoutUpdated after a click")
        with self.assertRaises(sni.CallError):
            watcher.call(item, "Event", "s", ["wrong"])

        # A host that leaves right after calling: the call still reaches the item.
        watcher.call_and_vanish(item, "Event", "isvu", [3, "clicked", Variant("i", 0), 0])
        self.assertTrue(procs.wait_until(lambda: len(stand_in.menu.events) == 2, 2))
        owner = Message(
            destination="org.freedesktop.DBus",
            path="/org/freedesktop/DBus",
            interface="org.freedesktop.DBus",
            member="NameHasOwner",
            signature="s",
            body=[sni.WATCHER],
        )
        self.assertEqual(stand_in.run(stand_in.bus.call(owner)).body, [False])

        # Back again it knows no item; silent, it answers nothing.
        watcher.start()
        self.assertEqual(watcher.items, [])
        watcher.stop()
        silent = sni.StatusNotifier(bus.address, answer=False).start()
        self.addCleanup(silent.close)
        with self.assertRaises(asyncio.TimeoutError):
            stand_in.register(stand_in.bus.unique_name, timeout=0.5)
        self.assertEqual([m for _, m in silent.calls], ["RegisterStatusNotifierItem"])

    def test_taskbar_check_and_close_request_work_on_an_ordinary_window(self):
        from rig.program import Program

        with Desktop() as d:
            xm = procs.spawn(["xmessage", "-name", "standin", "an ordinary window"], d.env())
            try:
                w = procs.wait_until(lambda: d.client_list(), 5)
                self.assertTrue(w, "expected xmessage managed by the window manager")
                self.assertEqual(
                    len(procs.wait_until(d.task_buttons, 3) or []),
                    1,
                    "expected one task button for an ordinary window",
                )
                Program(d, "xmessage").close_request(w[0])
                self.assertIsNotNone(
                    procs.wait_until(lambda: xm.poll() is not None, 3),
                    "expected WM_DELETE_WINDOW to close xmessage",
                )
                self.assertEqual(
                    procs.wait_until(lambda: not d.task_buttons(), 3),
                    True,
                    "expected its task button gone",
                )
            finally:
                procs.stop(xm)

    def test_matcher_names_clips_played_back_to_back_and_no_clip_in_a_tone(self):
        lib = shared()[1]
        names = ["rumbold5", "fenn1", "Bertram2", "Quince3"]  # 44.1 kHz, 8, 22.05, 11.127 kHz
        with tempfile.TemporaryDirectory() as tmp, Desktop() as d:
            tone = os.path.join(tmp, "tone.wav")
            t = np.arange(int(0.6 * audio.RATE)) / audio.RATE
            audio.write_wave(tone, 0.3 * np.sin(2 * np.pi * 440 * t))
            since = d.recorder.position()
            for path in [lib[n].path for n in names] + [tone]:
                subprocess.run(["paplay", path], env=d.env(), check=True, timeout=20)
            d.recorder.wait_for_quiet(since, audio.QUIET, 5)
            heard = lib.identify(d.recorder.samples(since))
        self.assertEqual([h.name for h in heard], names + [None], f"heard {heard}")

    def test_a_terminated_test_process_takes_its_rig_along(self):
        code = (
            "import time; from rig.desktop import Desktop; d = Desktop().start(); "
            "ps = (d._xvfb, d._wm, d.sound.proc, d.recorder.proc, d.bus.proc); "
            "print(d.dir, *[p.pid for p in ps], flush=True); time.sleep(60)"
        )
        child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True)
        line = child.stdout.readline().split()
        child.stdout.close()
        child.send_signal(signal.SIGTERM)
        child.wait(10)
        pids = [int(p) for p in line[1:]]
        self.assertEqual(len(pids), 5, f"expected the child's rig to start; it printed {line}")
        gone = procs.wait_until(lambda: not any(_alive(p) for p in pids), 5)
        self.assertTrue(
            gone,
            f"expected the rig's processes {pids} gone after SIGTERM; "
            f"{[p for p in pids if _alive(p)]} remain",
        )
        self.assertFalse(os.path.exists(line[0]), f"expected {line[0]} removed after SIGTERM")


if __name__ == "__main__":
    # The rig checks need the clips, not the program.
    Config.program = os.environ.get("BLATHERBY_PROGRAM", sys.executable)
    main()
