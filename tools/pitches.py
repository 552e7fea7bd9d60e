"""Each cast member's median pitch, measured on the speech as synthesised, and a check that no two
who share an engine's voice sit so close in pitch that a listener would take them for one.

The pitch tracker is YIN (de Cheveigne and Kawahara, 2002): every 10 ms a frame whose
cumulative-mean-normalised difference dips below its threshold is voiced, its period taken at
that dip. The median is over every voiced frame of the cast member's lines, the long telling
(rumbold3) left out as in word_errors.py.
Usage: pitches.py SPEECH_DIR CATALOGUE_TSV
"""

import os
import sys
import wave

import numpy as np

from voices import VOICES
from word_errors import LEFT_OUT

F0_MIN, F0_MAX = 60.0, 500.0
THRESHOLD = 0.12
HOP_S, WINDOW_S = 0.01, 0.025
QUIET = 0.03  # of the loudest frame's RMS: quieter frames are breath and tails, not voice
APART = 1.15  # two cast members on one voice keep their median pitches this far apart


def read_wave(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 1:
            sys.exit(f"{path}: want 16-bit mono")
        rate = w.getframerate()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return data.astype(np.float64) / 32768.0, rate


def track(x, rate):
    """F0 in Hz of each voiced frame of x."""
    window = int(WINDOW_S * rate)
    tau_min, tau_max = int(rate / F0_MAX), int(rate / F0_MIN) + 1
    hop = int(HOP_S * rate)
    span = window + tau_max
    starts = range(0, len(x) - span, hop)
    if not starts:
        return np.array([])
    loud = max(np.sqrt(np.mean(x[s : s + window] ** 2)) for s in starts)
    size = 1 << (2 * span - 1).bit_length()
    taus = np.arange(tau_max + 1)
    f0 = []
    for s in starts:
        seg = x[s : s + span]
        head = seg[:window]
        if np.sqrt(np.mean(head**2)) < QUIET * loud:
            continue
        # d(tau) = sum (x_j - x_{j+tau})^2 over the window, from energies and a correlation.
        corr = np.fft.irfft(np.fft.rfft(head, size).conj() * np.fft.rfft(seg, size), size)
        sq = np.concatenate(([0.0], np.cumsum(seg**2)))
        energy = sq[taus + window] - sq[taus]
        d = sq[window] + energy - 2.0 * corr[: tau_max + 1]
        d[0] = 0.0
        cum = np.cumsum(d[1:])
        cmnd = np.ones_like(d)
        cmnd[1:] = d[1:] * taus[1:] / np.maximum(cum, 1e-12)
        below = np.nonzero(cmnd[tau_min:tau_max] < THRESHOLD)[0]
        if not below.size:
            continue
        t = tau_min + below[0]
        while t + 1 < tau_max and cmnd[t + 1] < cmnd[t]:
            t += 1
        a, b, c = cmnd[t - 1], cmnd[t], cmnd[t + 1]
        bend = a - 2 * b + c
        shift = 0.5 * (a - c) / bend if bend > 0 else 0.0
        f0.append(rate / (t + shift))
    return np.array(f0)


def medians(speech, rows):
    """cast member -> median F0 over their lines."""
    frames = {}
    for name, cast, _line in rows:
        if name in LEFT_OUT:
            continue
        x, rate = read_wave(os.path.join(speech, f"{name}.wav"))
        frames.setdefault(cast, []).append(track(x, rate))
    return {cast: float(np.median(np.concatenate(f))) for cast, f in frames.items()}


def too_close(pitch):
    """Pairs of cast members on one engine voice whose medians are less than APART apart."""
    out = []
    casts = list(pitch)
    for i, a in enumerate(casts):
        for b in casts[i + 1 :]:
            va, vb = VOICES[a], VOICES[b]
            if (va.engine, va.name) != (vb.engine, vb.name):
                continue
            lo, hi = sorted((pitch[a], pitch[b]))
            if hi < lo * APART:
                out.append((a, b))
    return out


def main():
    speech, catalogue = sys.argv[1], sys.argv[2]
    with open(catalogue) as f:
        rows = [line.rstrip("\n").split("\t")[:3] for line in f if line.strip()]
    pitch = medians(speech, rows)
    print(f"\n{'median pitch':16} {'Hz':>5}  voice")
    for cast, hz in pitch.items():
        v = VOICES[cast]
        print(f"{cast:16} {hz:5.0f}  {v.engine} {v.name}")
    close = too_close(pitch)
    for a, b in close:
        print(f"{a} and {b} share a voice {pitch[a]:.0f} and {pitch[b]:.0f} Hz: too close")
    if close:
        sys.exit(1)


if __name__ == "__main__":
    main()
