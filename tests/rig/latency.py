"""One play laid against the recording of the sink: when the clip was heard against when the
player called and returned (on the monotonic clock), how well it matches the clip, whether it was
heard whole and at its own rate. For the sound-server test and the latency benchmark, which play
through blr_audio_play."""

import argparse
import os
from dataclasses import dataclass

import numpy as np

from .audio import RATE, Library, best_lag, loud
from .sound import KINDS

_REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

_NS = 1_000_000_000


@dataclass
class Play:
    correlation: float  # of the recording with the clip, where it fits best
    start_latency_ms: float  # from the call to the clip's first sample at the sink
    return_after_end_ms: float  # from its last sample to the return
    length_err_ms: float  # how much longer the sound lasted than the clip's own
    drift_ms: float  # how far its last quarter slid against its first
    mismatch_ms: float  # how much of the clip's sound came out wrong (a gap, noise, a burst)
    tail_peak: float  # the loudest sample in the TAIL after the clip's last one (a click)


# After the clip's last sample the sink must be silent this long (the next play is later).
TAIL = 0.15
# Windows of this length are compared one by one, so that a gap or burst shows up on its own.
_WINDOW = RATE // 100


def _active(x, level):
    idx = loud(x, level)
    return (int(idx[0]), int(idx[-1])) if len(idx) else None


def analyse(recorder, clip, call_ns, return_ns):
    """The Play of clip (a Template) called at call_ns and returned at return_ns."""
    samples = recorder.samples()
    t0 = round(recorder.offset_near(call_ns / _NS - 0.5, return_ns / _NS + 0.5) * _NS)
    ref = clip.samples
    a = max(0, (call_ns - t0) * RATE // _NS - RATE // 20)
    b = min(len(samples), (return_ns - t0) * RATE // _NS + len(ref) // 4 + RATE // 5)
    region = samples[a:b]
    if len(region) < len(ref):
        raise RuntimeError(f"{clip.name}: the recording does not cover the play")
    k, corr = best_lag(region, ref)
    start_ns = t0 + (a + k) * _NS // RATE
    end_ns = start_ns + round(clip.seconds * 1e9)

    # Length of what is above a small level, heard against the clip's own.
    level = 0.05 * np.max(np.abs(ref))
    ref_act = _active(ref, level)
    pad = RATE // 10
    lo = max(0, a + k - pad)
    rec_act = _active(samples[lo : a + k + len(ref) + pad], level)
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
        lk, _ = best_lag(samples[lo : a + k + begin + q + slack], ref[begin : begin + q])
        lags.append(lo + lk - (a + k + begin))
    drift_ms = (lags[1] - lags[0]) * 1000 / RATE

    # Window by window, where the clip is not near silence the recording must carry about its
    # energy: a gap is far below it, a burst of full-scale bytes far above.
    x = samples[a + k : a + k + len(ref)]
    floor = 0.02 * np.max(np.abs(ref))
    bad = 0
    for i in range(0, len(ref) - _WINDOW + 1, _WINDOW):
        want = np.sqrt(np.mean(ref[i : i + _WINDOW] ** 2))
        got = np.sqrt(np.mean(x[i : i + _WINDOW] ** 2))
        if want > floor and not 0.5 * want <= got <= 2 * want + floor:
            bad += 1
    tail = samples[a + k + len(ref) : a + k + len(ref) + int(TAIL * RATE)]

    return Play(
        correlation=corr,
        start_latency_ms=(start_ns - call_ns) / 1e6,
        return_after_end_ms=(return_ns - end_ns) / 1e6,
        length_err_ms=length_err_ms,
        drift_ms=drift_ms,
        mismatch_ms=bad * _WINDOW * 1000 / RATE,
        tail_peak=float(np.max(np.abs(tail))) if len(tail) else 0.0,
    )


def parse_player(stdout):
    """The "done NAME OK CALL RETURN" lines of blr_audio_play."""
    done = []
    for line in stdout.splitlines():
        f = line.split()
        if len(f) == 5 and f[0] == "done":
            done.append((f[1], f[2] == "1", int(f[3]), int(f[4])))
    return done


def arguments():
    """The command line every player script takes; a script adds its own."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, help="the directory of blr_audio_play")
    ap.add_argument("--resources", default=os.path.join(_REPO, "resources"))
    ap.add_argument("--sound-server", choices=sorted(KINDS), default="pulseaudio")
    return ap


def clips(resources):
    """The numbered clips and the closing clip, in file name order."""
    return list(Library(os.path.join(resources, "wave")).templates.values())
