"""One play laid against the recording of the sink: when the clip was heard against when the
player called and returned (on the monotonic clock), how well it matches the clip, whether it was
heard whole and at its own rate. For the sound-server test and the latency benchmark, which play
through blr_audio_play."""

import argparse
import os
from dataclasses import dataclass

import numpy as np

from .audio import RATE, Library, best_lag, loud, track
from .sound import KINDS

_REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

_NS = 1_000_000_000


@dataclass
class Play:
    correlation: float  # of the recording with the clip, piece by piece where each fits best
    start_latency_ms: float  # from the call to the clip's first sample at the sink
    return_after_end_ms: float  # from its last sample to the return
    length_err_ms: float  # how much longer the sound lasted than the clip's own
    drift_ms: float  # how far its last piece slid against its first, slips left out
    slip_ms: float  # how much later the rest came, summed over the server's missed cycles
    lost_ms: float  # how much of it never came out (the rest came that much early)
    dropped_ms: float  # how much the recording itself lost meanwhile (not counted in lost_ms)
    stalled_ms: float  # of that, how much between its last sample and the return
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
    k, _ = best_lag(region, ref)
    base = a + k
    level = 0.05 * np.max(np.abs(ref))
    tr = track(samples, base, ref, level)
    if len(tr.lags) == 0:
        raise RuntimeError(f"{clip.name}: silent")
    later, lost = tr.slips()
    lags = tr.placed_lags()
    # The recorder's own stream can miss a cycle on a loaded machine: the recording then lacks a
    # stretch, which looks like a cut, and what follows carries a later offset against the clock.
    try:
        dropped = recorder.offset_near(
            return_ns / _NS, return_ns / _NS + 0.5
        ) - recorder.offset_near(call_ns / _NS - 0.5, call_ns / _NS)
    except RuntimeError:  # no chunk came in one of the stretches
        dropped = 0.0
    dropped = max(0, round(dropped * RATE))
    # Lag estimates of pieces wobble by a sample or two.
    lost = max(0, lost - dropped - RATE // 1000)
    first, last = int(lags[0]), int(lags[-1])
    start_ns = t0 + (base + first) * _NS // RATE
    # Its last sample is heard as much later as the server let it slip.
    end_ns = start_ns + round(clip.seconds * 1e9) + (last - first) * _NS // RATE

    # A sound server that stands still after the last sample answers the drain that much later,
    # and the recording lacks the stretch it stood still: the rest of the machine stalled too.
    try:
        stalled = recorder.offset_near(
            return_ns / _NS, return_ns / _NS + 0.1
        ) - recorder.offset_near(end_ns / _NS - 0.1, end_ns / _NS)
    except RuntimeError:
        stalled = 0.0
    stalled = min(max(0.0, stalled), max(0, return_ns - end_ns) / _NS)

    # Length of what is above a small level, heard against the clip's own and its slips.
    ref_act = _active(ref, level)
    pad = RATE // 10
    lo = max(0, base + first - pad)
    rec_act = _active(samples[lo : base + last + len(ref) + pad], level)
    if ref_act is None or rec_act is None:
        raise RuntimeError(f"{clip.name}: silent")
    rec_len = rec_act[1] - rec_act[0]
    length_err_ms = (rec_len - (ref_act[1] - ref_act[0]) - later) * 1000 / RATE

    # Window by window, where the clip is not near silence the recording (where its piece lies)
    # must carry about its energy: a gap is far below it, a burst of full-scale bytes far above.
    floor = 0.02 * np.max(np.abs(ref))
    bad = 0
    for i in range(0, len(ref) - _WINDOW + 1, _WINDOW):
        p = max(0, int(np.searchsorted(tr.offsets, i, side="right")) - 1)
        want = np.sqrt(np.mean(ref[i : i + _WINDOW] ** 2))
        if want <= floor:
            continue
        # A seam between two pieces (or in a piece) leaves the window where the piece before it
        # was, or where the next one is.
        fits = False
        for lag in {int(lags[p]), int(lags[min(p + 1, len(lags) - 1)])}:
            at = base + lag + i
            got = np.sqrt(np.mean(samples[max(0, at) : at + _WINDOW] ** 2)) if at >= 0 else 0.0
            fits = fits or 0.5 * want <= got <= 2 * want + floor
        if not fits:
            bad += 1
    tail_at = base + last + len(ref)
    tail = samples[tail_at : tail_at + int(TAIL * RATE)]

    return Play(
        correlation=tr.score,
        start_latency_ms=(start_ns - call_ns) / 1e6,
        return_after_end_ms=(return_ns - end_ns) / 1e6,
        length_err_ms=length_err_ms,
        drift_ms=tr.drift() * 1000 / RATE,
        slip_ms=later * 1000 / RATE,
        lost_ms=lost * 1000 / RATE,
        dropped_ms=dropped * 1000 / RATE,
        stalled_ms=stalled * 1000,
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
