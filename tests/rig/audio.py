"""What was heard: a recorder that timestamps what it reads from the sink's monitor, a tolerant
WAVE reader for the program's clips, and the matcher that tells which clips a recording holds."""

import os
import struct
import threading
import time
import wave

import numpy as np

from . import procs

RATE = 44100
# Sound is a sample whose magnitude passes this (full scale 1.0). The 8-bit clips' dither sits at
# one or two steps of 1/128, the null sink's silence is exact zero, so ~5 steps clear the floor and
# still catch the first syllable within a few milliseconds.
THRESHOLD = 0.04
# Speech pauses inside one clip are shorter than this; the rig waits at least this long between
# actions, so a longer silence always ends a clip.
QUIET = 0.35
# A match below this correlation is not that clip.
MIN_SCORE = 0.8
# A clip heard as it is (nothing cut, no gap or noise in it) matches at least this well.
WHOLE_SCORE = 0.95
# A clip's first loud sample in the recording may come a little before or, when its first
# syllable is faint, well after where the clip's own first loud sample says: the match looks
# for the clip's start this far around the recording's first loud sample.
_BACK = int(0.3 * RATE)
_AHEAD = int(0.03 * RATE)
# After a match, sound this close to its end still belongs to it (resampling rings a little).
_TAIL = int(0.05 * RATE)
# The shortest run at full-scale negative taken for a zero fill (zero_fill): 1 ms.
_FILL = RATE // 1000


# --- WAVE files ------------------------------------------------------------------------------


class WaveError(ValueError):
    pass


def _looks_like_id(b):
    return len(b) == 4 and all(32 <= c < 127 for c in b)


class Wave:
    """A WAVE file's format and its data chunk, cut to whole frames."""

    def __init__(self, channels, rate, bits, align, data):
        self.channels, self.rate, self.bits, self.align = channels, rate, bits, align
        self.frames = len(data) // align
        self.data = data[: self.frames * align]

    @property
    def seconds(self):
        return self.frames / self.rate

    @property
    def format(self):
        return (self.rate, self.bits)

    def samples(self):
        """float64 in [-1, 1), the channels mixed to mono."""
        raw = np.frombuffer(self.data, dtype=np.uint8).reshape(self.frames, self.align)
        if self.bits == 8:
            chans = (raw[:, : self.channels].astype(np.float64) - 128.0) / 128.0
        else:
            chans = raw[:, : 2 * self.channels].copy().view("<i2").astype(np.float64) / 32768.0
        return chans.mean(axis=1)


def read_wave(path):
    """The file's Wave. Walks the chunks whatever their order, accepts a wrong RIFF size and a
    missing pad byte, and clamps the data chunk to the end of the file."""
    with open(path, "rb") as f:
        b = f.read()
    if len(b) < 12 or b[:4] != b"RIFF" or b[8:12] != b"WAVE":
        raise WaveError(f"{path}: not a RIFF WAVE file")
    fmt = None
    data = None
    off = 12
    while off + 8 <= len(b):
        cid = b[off : off + 4]
        size = struct.unpack_from("<I", b, off + 4)[0]
        body = b[off + 8 : min(len(b), off + 8 + size)]
        if cid == b"fmt ":
            if len(body) < 16:
                raise WaveError(f"{path}: short fmt chunk")
            tag, channels, rate, _, align, bits = struct.unpack_from("<HHIIHH", body)
            fmt = (tag, channels, rate, align, bits)
        elif cid == b"data" and data is None:
            data = body
        nxt = off + 8 + size
        if size % 2 and nxt < len(b):
            # The pad byte is required but some writers leave it out: trust whichever position
            # starts something that looks like a chunk.
            if _looks_like_id(b[nxt + 1 : nxt + 5]) or not _looks_like_id(b[nxt : nxt + 4]):
                nxt += 1
        off = nxt
    if fmt is None or data is None:
        raise WaveError(f"{path}: missing {'fmt ' if fmt is None else 'data'} chunk")
    tag, channels, rate, align, bits = fmt
    if tag not in (1, 0xFFFE) or bits not in (8, 16) or channels < 1:
        raise WaveError(f"{path}: unsupported format tag {tag}, {bits} bits, {channels} channels")
    return Wave(channels, rate, bits, max(align, bits // 8 * channels), data)


def resample(x, src, dst=RATE):
    """Band-limited resampling through the spectrum, close to what the sound server does."""
    if src == dst or len(x) == 0:
        return np.asarray(x, dtype=np.float64)
    n_out = int(round(len(x) * dst / src))
    # Zero-padded to a length whose transform is quick; the clips end in silence anyway.
    n_in = 1 << int(np.ceil(np.log2(len(x))))
    n_big = int(round(n_in * dst / src))
    freqs = np.fft.rfft(x, n_in)
    out = np.zeros(n_big // 2 + 1, dtype=complex)
    k = min(len(freqs), len(out))
    out[:k] = freqs[:k]
    return np.fft.irfft(out, n_big)[:n_out] * (n_big / n_in)


def write_wave(path, x, rate=RATE):
    pcm = np.clip(np.asarray(x) * 32768.0, -32768, 32767).astype("<i2").tobytes()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm)


# --- finding sound in a recording --------------------------------------------------------------


def zero_fill(x, least=_FILL):
    """Where x holds runs of at least `least` samples at exactly full-scale negative: what
    an unsigned 8-bit stream's zero bytes play as. Wine's PulseAudio driver prefills a stream that
    ran dry with zero bytes, silence only for signed formats; a clip never sits on an end code.
    A run still being recorded at the end of x counts however short it is so far."""
    at = np.concatenate(([False], x <= -1.0, [False]))
    edges = np.flatnonzero(np.diff(at.astype(np.int8)))
    mask = np.zeros(len(x), dtype=bool)
    for a, b in zip(edges[::2], edges[1::2]):
        if b - a >= least or b == len(x):
            mask[a:b] = True
    return mask


def loud(x, level=THRESHOLD):
    return np.flatnonzero(np.abs(x) > level)


def runs(x, quiet=QUIET, rate=RATE):
    """Non-silent stretches [(start, end)] in samples, joined across gaps shorter than quiet."""
    idx = loud(x)
    if len(idx) == 0:
        return []
    gap = int(quiet * rate)
    breaks = np.flatnonzero(np.diff(idx) > gap)
    starts = np.concatenate(([idx[0]], idx[breaks + 1]))
    ends = np.concatenate((idx[breaks], [idx[-1]])) + 1
    return list(zip(starts.tolist(), ends.tolist()))


def _ncc(freqs, energy, spectrum, ref_len, ref_energy, lags, floor):
    """The correlation of a reference with each of the first lags windows of a signal over both
    energies: 1.0 where the window is the reference scaled. freqs is the signal's spectrum,
    energy the running sum of its squares from 0, spectrum the reference's conjugate spectrum of
    the same size; floor is the least window energy that counts."""
    corr = np.fft.irfft(freqs * spectrum, 2 * (len(freqs) - 1))[:lags]
    window = energy[ref_len : ref_len + lags] - energy[:lags]
    return corr / np.sqrt(np.maximum(window, floor) * ref_energy)


def best_lag(x, ref):
    """(Where ref fits x best, the normalised correlation there), ref lying wholly inside x."""
    n = 1 << (len(x) + len(ref) - 1).bit_length()
    ref_energy = float(np.dot(ref, ref))
    energy = np.concatenate(([0.0], np.cumsum(x * x)))
    # The floor keeps near-silent windows (where the running sum's rounding dominates) from
    # scoring high: a window with a thousandth of the clip's energy cannot be the clip.
    ncc = _ncc(
        np.fft.rfft(x, n),
        energy,
        np.conj(np.fft.rfft(ref, n)),
        len(ref),
        ref_energy,
        len(x) - len(ref) + 1,
        1e-3 * ref_energy,
    )
    k = int(np.argmax(ncc))
    return k, float(ncc[k])


# A loaded sound server now and then misses a cycle of its graph, and what follows comes out a
# period (5 to 10 ms) later, paplay's streams as much as ours. Matched piece by piece, each piece
# looked for near where the last one lay, such a slip costs a clip nothing; a gap, a cut or a
# burst of the player's still does.
PIECE = RATE // 20
SLIP = RATE * 15 // 1000
# A piece laid across a seam fits about as well as its larger side: under this its best fit is
# a chance one. One that fits worse than half of it would is not the clip there at all.
SEAM_SCORE = 0.9
CLIP_SCORE = 0.5**0.5


class Track:
    """Where each piece of a clip lies in a recording, against where the clip as a whole was put:
    lags[i] (samples) and scores[i] for the piece at offsets[i]; near-silent pieces are left out."""

    def __init__(self, offsets, lags, scores, weights):
        self.offsets, self.lags, self.scores, self.weights = offsets, lags, scores, weights

    @property
    def score(self):
        """The pieces' correlations, weighted by their energy."""
        return float(np.dot(self.scores, self.weights) / max(np.sum(self.weights), 1e-12))

    def placed_lags(self):
        """The lags, where a piece that fits nowhere well takes the lag of the piece before it: it
        lies across a seam (a missed cycle, a cut), so its own best fit is placed by chance, and
        up to the seam it plays where the piece before it did."""
        lags = self.lags.copy()
        good = np.flatnonzero(self.scores >= SEAM_SCORE)
        for i in np.flatnonzero(self.scores < SEAM_SCORE):
            before, later = good[good < i], good[good > i]
            if len(before) or len(later):
                lags[i] = lags[before[-1]] if len(before) else lags[later[0]]
        return lags

    def steps(self):
        lags = self.placed_lags()
        return np.diff(lags) if len(lags) > 1 else np.zeros(0)

    def slips(self, least=RATE // 500):
        """The total of the lag's jumps of at least `least` samples forward (the clip came out
        later: a missed cycle), and backward (part of it never came out), with each piece of which
        not even half is the clip (noise in its place) counted as never played."""
        st = self.steps()
        foreign = int(np.sum(self.scores < CLIP_SCORE)) * PIECE
        return int(st[st >= least].sum()), int(-st[st <= -least].sum()) + foreign

    def drift(self, least=RATE // 500):
        """How far the lag slid between the first piece and the last, jumps left out."""
        if len(self.lags) < 2:
            return 0
        st = self.steps()
        return int(st[np.abs(st) < least].sum())


def track(x, start, ref, floor):
    """The Track of ref laid at start in x. Pieces quieter (RMS) than floor are left out."""
    offsets, lags, scores, weights = [], [], [], []
    lag = 0
    for i in range(0, len(ref) - PIECE + 1, PIECE):
        piece = ref[i : i + PIECE]
        energy = float(np.dot(piece, piece))
        if np.sqrt(energy / PIECE) < floor:
            continue
        lo = max(0, start + i + lag - SLIP)
        hi = min(len(x), start + i + lag + PIECE + SLIP)
        if hi - lo < PIECE:
            k, c = lo - start - i, 0.0
        else:
            k, c = best_lag(x[lo:hi], piece)
            k += lo - start - i
        lag = k
        offsets.append(i)
        lags.append(k)
        scores.append(c)
        weights.append(energy)
    scores = np.array(scores)
    lags = np.array(lags)
    # A piece across a seam fits no one lag well (its best is a chance one), but its start where
    # the piece before it lies (or the clip as a whole, for the first) and its rest where the one
    # after it does: it is the clip, played up to the seam in place.
    # A piece placed so may show its neighbour's own fit to be a chance one: again until none
    # fits better (each change raises a score, so it ends).
    changed = True
    while changed:
        changed = False
        good = np.flatnonzero(scores >= SEAM_SCORE)
        for n in range(len(lags)):
            before, after = good[good < n], good[good > n]
            lag0 = int(lags[before[-1]]) if len(before) else 0
            lag1 = int(lags[after[0]]) if len(after) else int(lags[n])
            c, split = _seam_fit(
                x, start + offsets[n], ref[offsets[n] : offsets[n] + PIECE], lag0, lag1
            )
            if c > scores[n] + 1e-6:
                lags[n], scores[n] = (lag0 if split else lag1), c
                changed = True
    return Track(np.array(offsets), lags, scores, np.array(weights))


def _seam_fit(x, at, piece, lag0, lag1):
    """(The normalised correlation, the split) of piece with x at `at`, its first `split`
    samples laid at lag0 and the rest at lag1, split where that fits best."""
    n = len(piece)
    if min(at + lag0, at + lag1) < 0 or max(at + lag0, at + lag1) + n > len(x):
        return 0.0, 0
    a, b = x[at + lag0 : at + lag0 + n], x[at + lag1 : at + lag1 + n]

    def running(v):
        return np.concatenate(([0.0], np.cumsum(v)))

    pa, pb, ea, eb = running(piece * a), running(piece * b), running(a * a), running(b * b)
    # Split after s samples: the first s from a, the rest from b.
    dots = pa + (pb[-1] - pb)
    energy = np.maximum(ea + (eb[-1] - eb), 1e-12)
    c = dots / np.sqrt(energy * float(np.dot(piece, piece)))
    split = int(np.argmax(c))
    return float(c[split]), split


class Template:
    """A clip as the matcher and the timing see it: its Wave, and its samples at the sink's rate."""

    def __init__(self, name, path):
        self.name = name
        self.path = path
        self.wave = read_wave(path)
        self.rate, self.bits, self.seconds = self.wave.rate, self.wave.bits, self.wave.seconds
        self.samples = resample(self.wave.samples(), self.rate)
        on = loud(self.samples)
        if len(on) == 0:
            raise WaveError(f"{path}: silent clip")
        self.onset, self.offset = int(on[0]), int(on[-1]) + 1
        # What the matcher compares: the clip from its first sound to its last.
        self.body = self.samples[self.onset : self.offset]
        self.norm = float(np.sqrt(np.dot(self.body, self.body)))


def _longest_gap(x):
    r = runs(x, quiet=0.0)
    return max([(r[i + 1][0] - r[i][1]) / RATE for i in range(len(r) - 1)] or [0.0])


class Heard:
    """One clip found in a recording: its name, where it lies (samples), how sure the match is."""

    def __init__(self, name, start, end, score, runner_up, late=0, lost=0):
        self.name, self.start, self.end, self.score, self.runner_up = (
            name,
            start,
            end,
            score,
            runner_up,
        )
        # Samples by which the server's missed cycles delayed its end, and never played.
        self.late, self.lost = late, lost

    def __repr__(self):
        where = f"{self.start / RATE:.2f}s-{self.end / RATE:.2f}s"
        return f"{self.name}@{where}" if self.name else f"an unknown sound@{where}"


class Library:
    """Every clip of the given folders (resources/wave, resources/sound), keyed by resource name
    without regard to case."""

    def __init__(self, *dirs):
        self.templates = {}
        for d in dirs:
            for f in sorted(os.listdir(d)) if os.path.isdir(d) else []:
                if f.lower().endswith(".wav"):
                    name = f[:-4]
                    self.templates[name.lower()] = Template(name, os.path.join(d, f))
        if not self.templates:
            raise WaveError(f"no clips in {', '.join(dirs)}")
        self._spectra = {}
        # The longest silence inside any clip: a shorter one may still be followed by the rest.
        self.longest_pause = max(_longest_gap(t.body) for t in self.templates.values())

    def __getitem__(self, name):
        return self.templates[name.lower()]

    def _spectrum(self, t, n):
        key = (t.name, n)
        if key not in self._spectra:
            self._spectra[key] = np.conj(np.fft.rfft(t.body, n))
        return self._spectra[key]

    def scores(self, x, onset, floor=0, candidates=None):
        """{name: (best normalised correlation, where the clip's sound starts)} for a sound whose
        first loud sample is at onset; the clip cannot start before floor."""
        out = {}
        lo = max(floor, onset - _BACK)
        lags = onset + _AHEAD - lo + 1
        by_size = {}
        for t in candidates or self.templates.values():
            n = 1 << int(np.ceil(np.log2(len(t.body) + lags)))
            by_size.setdefault(n, []).append(t)
        for n, group in by_size.items():
            seg = np.zeros(n)
            piece = x[lo : lo + n]
            seg[: len(piece)] = piece
            freqs = np.fft.rfft(seg)
            energy = np.concatenate(([0.0], np.cumsum(seg * seg)))
            for t in group:
                ncc = _ncc(
                    freqs, energy, self._spectrum(t, n), len(t.body), t.norm**2, lags, 1e-12
                )
                best = int(np.argmax(ncc))
                out[t.name] = (float(ncc[best]), lo + best)
        return out

    def _slip_tolerant(self, x, ranked, score):
        """(name, score, start, how much later its end came, slips forward, backward) of the best
        of the ranked candidates matched piece by piece; the first candidate's whole match if none
        does better."""
        best = (ranked[0][0], score, ranked[0][1][1], 0, 0, 0)
        for name, (_, start) in ranked:
            t = self[name]
            tr = track(x, start, t.body, 0.05 * float(np.max(np.abs(t.body))))
            if len(tr.lags) and tr.score > best[1]:
                lags = tr.placed_lags()
                first, last = int(lags[0]), int(lags[-1])
                best = (name, tr.score, start + first, last - first, *tr.slips())
        return best

    def identify(self, x):
        """Every clip heard in x, in order; a sound that matches no clip has the name None."""
        found = []
        pos = 0
        while True:
            idx = loud(x[pos:])
            if len(idx) == 0:
                return found
            onset = pos + int(idx[0])
            ranked = sorted(self.scores(x, onset, pos).items(), key=lambda kv: -kv[1][0])
            (name, (score, start)), runner = ranked[0], ranked[1] if len(ranked) > 1 else None
            slipped, late, lost = 0, 0, 0
            if score < WHOLE_SCORE:
                # Matched whole, a clip the server let slip scores low; piece by piece it does not.
                name, score, start, slipped, late, lost = self._slip_tolerant(x, ranked[:3], score)
            if score >= MIN_SCORE:
                t = self[name]
                # The clip's quiet tail is part of it: the sound server may lift a faint sample
                # of it over the threshold, and nothing else can play before the clip is over.
                end = start + len(t.samples) - t.onset + slipped
                found.append(Heard(t.name, start, end, score, runner, late, lost))
                pos = end + _TAIL
            else:
                # Not a clip: report the stretch up to the next real silence.
                end = onset + runs(x[onset:])[0][1]
                found.append(Heard(None, onset, end, score, ranked[0]))
                pos = end


# --- the recorder ------------------------------------------------------------------------------


class Recorder:
    """Reads the raw s16le mono that a recording process writes to its stdout, on a thread, and
    remembers when each chunk arrived, so a sample index maps to a moment on time.monotonic()."""

    def __init__(self, proc, rate=RATE):
        self.rate = rate
        self.proc = proc
        self._pipe = proc.stdout
        self._buf = bytearray()
        # The sink runs on the system clock, so sample n is heard at offset + n / rate; a chunk
        # can only arrive late, never early, so the smallest offset seen is the truest.
        self._offset = None
        # Each chunk's offset, by its arrival: the sink's clock wanders from the system's by a
        # millisecond or two a minute, which a timing to the millisecond must not take in.
        self._arrivals = []
        self._offsets = []
        # Heard as silence when set: Wine's driver plays zero bytes after a clip (zero_fill).
        self.zero_fill_is_silence = False
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        fd = self._pipe.fileno()
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            t = time.monotonic()
            with self._lock:
                self._buf += chunk
                off = t - (len(self._buf) // 2) / self.rate
                if self._offset is None or off < self._offset:
                    self._offset = off
                self._arrivals.append(t)
                self._offsets.append(off)

    def close(self):
        """Stops the recording; what was recorded stays."""
        try:
            self._pipe.close()
        except OSError:
            pass
        procs.stop(self.proc)

    def position(self):
        """Samples recorded so far."""
        with self._lock:
            return len(self._buf) // 2

    def time_of(self, index):
        """When sample index was (or will be) heard, on time.monotonic()."""
        with self._lock:
            offset = self._offset
        return (offset if offset is not None else time.monotonic()) + index / self.rate

    def offset_near(self, begin, end):
        """The time of sample 0 on time.monotonic(), from the chunks that arrived between begin
        and end alone (the least delayed of them)."""
        with self._lock:
            arrivals, offsets = np.array(self._arrivals), np.array(self._offsets)
        near = (arrivals >= begin) & (arrivals <= end)
        if not near.any():
            raise RuntimeError("nothing was recorded in that stretch")
        return float(offsets[near].min())

    def samples(self, start=0, end=None, raw=False):
        # A fill is told by its length, so it is judged with what lies either side of the span.
        margin = _FILL if self.zero_fill_is_silence and not raw else 0
        lo = max(0, start - margin)
        with self._lock:
            b = bytes(self._buf[2 * lo : None if end is None else 2 * (end + margin)])
        x = np.frombuffer(b, dtype="<i2").astype(np.float64) / 32768.0
        if margin:
            x[zero_fill(x)] = 0.0
        n = None if end is None else max(0, end - start)
        return x[start - lo :][:n]

    def wait_for_sound(self, start, timeout):
        """Index of the first loud sample at or after start, or None after timeout seconds."""
        deadline = time.monotonic() + timeout
        pos = start
        while True:
            x = self.samples(pos)
            idx = loud(x)
            if len(idx):
                return pos + int(idx[0])
            pos += len(x)
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.005)

    def wait_for_quiet(self, start, quiet=QUIET, timeout=15.0):
        """Waits until the recording since start ends in quiet seconds of silence. Returns the
        index where that silence began, or None after timeout."""
        deadline = time.monotonic() + timeout
        need = int(quiet * self.rate)
        while True:
            x = self.samples(start)
            idx = loud(x)
            last = start + (int(idx[-1]) + 1 if len(idx) else 0)
            if start + len(x) - last >= need:
                return last
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.02)

    def save(self, path, start=0, end=None):
        write_wave(path, self.samples(start, end, raw=True), self.rate)
