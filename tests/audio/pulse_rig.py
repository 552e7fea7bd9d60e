"""A private PulseAudio server with a null sink, a recorder on its monitor, and the analysis that
lays a recording against the clips played: where each clip starts and ends on the monotonic clock,
how well it matches the clip, how long it lasts.

Shared by the sound-server test (tests/audio) and the latency benchmark (bench/). Needs numpy.
"""

import atexit
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
from pathlib import Path

import numpy as np

REPO = Path(__file__).resolve().parents[2]
SINK = "blr_null"
RATE = 44100

_children = []


def _kill_children():
    for p in _children:
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGCONT)
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
    _children.clear()


def _on_signal(signum, _frame):
    _kill_children()
    raise SystemExit(128 + signum)


atexit.register(_kill_children)
signal.signal(signal.SIGINT, _on_signal)
signal.signal(signal.SIGTERM, _on_signal)


def spawn(argv, env, **kwargs):
    """Starts a child in its own process group; it is killed by pid whatever ends this process."""
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    p = subprocess.Popen(argv, env=env, start_new_session=True, **kwargs)
    _children.append(p)
    return p


def missing_tools():
    return [t for t in ("pulseaudio", "pactl", "paplay") if shutil.which(t) is None]


class PulseServer:
    """pulseaudio on a socket of its own, in private home and runtime directories."""

    def __init__(self):
        self.dir = Path(tempfile.mkdtemp(prefix="blr-audio-"))
        atexit.register(shutil.rmtree, self.dir, True)
        self.home = self.dir / "home"
        self.runtime = self.dir / "run"
        self.home.mkdir()
        self.runtime.mkdir(mode=0o700)
        self.socket = self.dir / "pa.sock"
        self.log = self.dir / "pulseaudio.log"
        self.proc = None

    def base_env(self):
        """An environment that reaches no sound server and no desktop."""
        env = {
            k: v
            for k, v in os.environ.items()
            if k not in ("PULSE_SERVER", "DISPLAY", "WAYLAND_DISPLAY", "PULSE_SINK")
        }
        env.update(
            HOME=str(self.home),
            XDG_RUNTIME_DIR=str(self.runtime),
            DBUS_SESSION_BUS_ADDRESS="disabled:",
        )
        return env

    def client_env(self):
        env = self.base_env()
        env["PULSE_SERVER"] = f"unix:{self.socket}"
        return env

    def start(self):
        argv = [
            "pulseaudio",
            "--daemonize=no",
            "-n",
            "--exit-idle-time=-1",
            f"--load=module-native-protocol-unix auth-anonymous=1 socket={self.socket}",
            f"--load=module-null-sink sink_name={SINK} rate={RATE} channels=1",
            "--load=module-always-sink",
        ]
        with open(self.log, "ab") as log:
            self.proc = spawn(argv, self.base_env(), stdout=log, stderr=log)
        deadline = time.monotonic() + 10
        while not self.pactl_ok("info"):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("pulseaudio did not start:\n" + self.log.read_text())
            time.sleep(0.05)
        self.pactl("set-default-sink", SINK)

    def pactl(self, *args):
        return subprocess.run(
            ["pactl", *args],
            env=self.client_env(),
            capture_output=True,
            text=True,
            timeout=10,
            check=True,
        ).stdout

    def pactl_ok(self, *args):
        try:
            self.pactl(*args)
            return True
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
            return False

    def sink_latency_us(self):
        m = re.search(r"^\s*Latency: (\d+) usec", self.pactl("list", "sinks"), re.M)
        return int(m.group(1)) if m else None

    def wait_low_latency(self, below_us=50_000, timeout=10):
        """An idle null sink renders far ahead; a recorder attached brings it down."""
        deadline = time.monotonic() + timeout
        while True:
            lat = self.sink_latency_us()
            if lat is not None and lat < below_us:
                time.sleep(0.2)  # and stays down
                if (self.sink_latency_us() or below_us) < below_us:
                    return
            if time.monotonic() > deadline:
                raise RuntimeError(f"the sink's latency stays at {lat} us")
            time.sleep(0.1)

    def signal(self, sig):
        self.proc.send_signal(sig)

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGCONT)
            self.proc.kill()
            self.proc.wait()


class Recorder:
    """blr_audio_record on the sink's monitor, started before anything plays."""

    def __init__(self, server, bin_dir):
        self.raw = server.dir / "rec.raw"
        self.log = server.dir / "rec.log"
        self.err = server.dir / "rec.err"
        with open(self.err, "wb") as err:
            self.proc = spawn(
                [
                    str(Path(bin_dir) / "blr_audio_record"),
                    f"{SINK}.monitor",
                    str(self.raw),
                    str(self.log),
                ],
                server.client_env(),
                stdout=err,
                stderr=err,
            )

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        samples = np.fromfile(self.raw, dtype="<i2").astype(np.float64) / 32768.0
        reads = np.loadtxt(self.log, dtype=np.int64, ndmin=2)
        return Recording(samples, reads[:, 0], reads[:, 1])


class Recording:
    def __init__(self, samples, read_ns, read_frames):
        self.samples = samples
        self.read_ns = read_ns
        self.read_frames = read_frames

    def t0_near(self, begin_ns, end_ns):
        """The monotonic time of frame 0, from the reads between those times (a stretch without
        gaps): the least delayed read says it best."""
        sel = (self.read_ns >= begin_ns) & (self.read_ns <= end_ns)
        if not sel.any():
            raise RuntimeError("no recorder read in that stretch")
        return int(np.min(self.read_ns[sel] - self.read_frames[sel] * 1_000_000_000 // RATE))


# ---- clips ----


class Clip:
    """A WAVE file decoded here, independently of the player's reader."""

    def __init__(self, path):
        self.path = Path(path)
        self.name = self.path.stem
        b = self.path.read_bytes()
        assert b[:4] == b"RIFF" and b[8:12] == b"WAVE", path
        pos, fmt, data = 12, None, None
        while pos + 8 <= len(b) and (fmt is None or data is None):
            tag, size = b[pos : pos + 4], struct.unpack("<I", b[pos + 4 : pos + 8])[0]
            body = b[pos + 8 : pos + 8 + size]
            if tag == b"fmt ":
                self.fmt_bytes = body[:16]
                fmt = struct.unpack("<HHIIHH", self.fmt_bytes)
            elif tag == b"data":
                data = body
            pos += 8 + size + (size & 1)
        _, self.channels, self.rate, _, align, self.bits = fmt
        self.frames = len(data) // align
        data = data[: self.frames * align]
        self.data = data
        if self.bits == 8:
            x = (np.frombuffer(data, dtype=np.uint8).astype(np.float64) - 128.0) / 128.0
        else:
            x = np.frombuffer(data, dtype="<i2").astype(np.float64) / 32768.0
        self.pcm = x.reshape(-1, self.channels).mean(axis=1)
        self.bytes = b

    @property
    def seconds(self):
        return self.frames / self.rate

    @property
    def format(self):
        return (self.rate, self.bits)

    def at_sink_rate(self):
        """The clip band-limited and resampled to the sink's rate (FFT resampling)."""
        if self.rate == RATE:
            return self.pcm
        n_out = round(len(self.pcm) * RATE / self.rate)
        bins = np.fft.rfft(self.pcm)
        out = np.zeros(n_out // 2 + 1, dtype=complex)
        k = min(len(bins), len(out))
        out[:k] = bins[:k]
        return np.fft.irfft(out, n_out) * (n_out / len(self.pcm))


def clips():
    return [Clip(p) for p in sorted((REPO / "resources" / "wave").glob("*.wav"))]


def shortest_of_each_format(all_clips):
    best = {}
    for c in all_clips:
        if c.format not in best or c.seconds < best[c.format].seconds:
            best[c.format] = c
    return [best[f] for f in sorted(best)]


# ---- analysis ----


def _best_lag(region, ref):
    """The offset of ref in region with the highest normalised correlation, and that value."""
    n = len(region) + len(ref)
    size = 1 << (n - 1).bit_length()
    corr = np.fft.irfft(np.fft.rfft(region, size) * np.conj(np.fft.rfft(ref, size)), size)
    lags = len(region) - len(ref) + 1
    corr = corr[:lags]
    energy = np.cumsum(np.concatenate(([0.0], region**2)))
    window = energy[len(ref) : len(ref) + lags] - energy[:lags]
    ref_energy = np.sum(ref**2)
    # The floor keeps near-silent windows (where the running sum's rounding dominates) from
    # scoring high: a window with a thousandth of the clip's energy cannot be the clip.
    norm = np.sqrt(np.maximum(window, 1e-3 * ref_energy) * ref_energy)
    score = corr / norm
    k = int(np.argmax(score))
    return k, float(score[k])


def _active(x, level):
    idx = np.flatnonzero(np.abs(x) > level)
    return (int(idx[0]), int(idx[-1])) if len(idx) else None


class Heard:
    """One play as the sink heard it, on the monotonic clock (seconds are relative to the call)."""

    def __init__(self, **kw):
        self.__dict__.update(kw)


def analyse(recording, clip, call_ns, return_ns):
    t0 = recording.t0_near(call_ns - 500_000_000, return_ns + 500_000_000)
    ref = clip.at_sink_rate()
    a = max(0, (call_ns - t0) * RATE // 1_000_000_000 - RATE // 20)
    b = min(
        len(recording.samples), (return_ns - t0) * RATE // 1_000_000_000 + len(ref) // 4 + RATE // 5
    )
    region = recording.samples[a:b]
    if len(region) < len(ref):
        raise RuntimeError(f"{clip.name}: the recording does not cover the play")
    k, corr = _best_lag(region, ref)
    start_ns = t0 + (a + k) * 1_000_000_000 // RATE
    end_ns = start_ns + round(clip.seconds * 1e9)

    # Length of what is above a small level, heard against the clip's own.
    level = 0.05 * np.max(np.abs(ref))
    ref_act = _active(ref, level)
    pad = RATE // 10
    lo = max(0, a + k - pad)
    rec_act = _active(recording.samples[lo : a + k + len(ref) + pad], level)
    if ref_act is None or rec_act is None:
        raise RuntimeError(f"{clip.name}: silent")
    rec_act = (rec_act[0] + lo - (a + k), rec_act[1] + lo - (a + k))  # relative to the clip
    length_err_ms = ((rec_act[1] - rec_act[0]) - (ref_act[1] - ref_act[0])) * 1000 / RATE

    # Drift: the first and the last quarter of the sound, each matched on its own near the global
    # offset. A clip played at a wrong rate (11025 for 11127) slides by milliseconds over its
    # length.
    q = (ref_act[1] - ref_act[0]) // 4
    slack = RATE // 100
    lags = []
    for begin in (ref_act[0], ref_act[1] - q):
        lo = max(0, a + k + begin - slack)
        lk, _ = _best_lag(recording.samples[lo : a + k + begin + q + slack], ref[begin : begin + q])
        lags.append(lo + lk - (a + k + begin))
    drift_ms = (lags[1] - lags[0]) * 1000 / RATE

    return Heard(
        name=clip.name,
        rate=clip.rate,
        bits=clip.bits,
        seconds=clip.seconds,
        correlation=corr,
        start_latency_ms=(start_ns - call_ns) / 1e6,
        return_after_end_ms=(return_ns - end_ns) / 1e6,
        drift_ms=drift_ms,
        length_err_ms=length_err_ms,
        ref_active=ref_act,
        rec_active=rec_act,
    )


def parse_player(stdout):
    """The "done NAME OK CALL RETURN" lines of blr_audio_play."""
    done = []
    for line in stdout.splitlines():
        f = line.split()
        if len(f) == 5 and f[0] == "done":
            done.append((f[1], f[2] == "1", int(f[3]), int(f[4])))
    return done
