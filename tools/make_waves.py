"""Speaks every catalogue line into resources/wave/<resource>.wav and writes the alert chime.

Reads the catalogue dump on standard input, of each row its first three fields: resource, cast
member, line. The engines speak (engines.py), sox resamples the speech to the clip's rate, and
here it is levelled, dithered and quantised, the dither drawn from a generator seeded with the
clip's name, so the bytes repeat; riff.py lays the bytes out.
Usage: make_waves.py RESOURCES_DIR [--speech DIR] < catalogue.tsv
With --speech, each clip's speech as synthesised, before it is fitted, goes to DIR/<resource>.wav.
"""

import array
import math
import os
import random
import sys
import tempfile
import wave
import zlib

import clip_table
import engines
import options
import riff
from engines import F32, SPEECH_RATE, run
from voices import VOICES, Pause, performance

LEAD_S, TAIL_S, MIN_TAIL_S = 0.08, 0.22, 0.05
SILENCE_FLOOR = 0.005  # of the peak, about -46 dB: below it is the engine's silence
FADE_S = 0.02
TARGET_RMS = 0.2  # about -14 dBFS over the voiced part
# TPDF dither moves a sample by less than one step either way, and rounding by half a step: a
# peak this far below full scale keeps off the two end codes, so that a sample found on one
# means the clip was clipped.
HEADROOM_STEPS = 2.5
PRESENCE_8BIT = ("gain", "-6", "treble", "+6")  # a shelf from 3 kHz; the gain makes room for it


def silence(frames):
    return array.array("f", bytes(4 * frames))


def trim_silence(s):
    floor = SILENCE_FLOOR * max(abs(v) for v in s)
    loud = [i for i, v in enumerate(s) if abs(v) > floor]
    if not loud:
        sys.exit("the engine produced silence")
    # Keep a few milliseconds around the voice so that soft onsets are not cut.
    margin = int(0.01 * SPEECH_RATE)
    return s[max(0, loud[0] - margin) : loud[-1] + margin + 1]


def speech(tmp, voice, parts, scale):
    """The parts of a performance spoken in turn, paces and pauses scale times as long."""
    out = array.array("f")
    for part in parts:
        if isinstance(part, Pause):
            out.extend(silence(round(part.seconds * scale * SPEECH_RATE)))
        else:
            out.extend(
                trim_silence(engines.speak(tmp, voice, part.text, part.pace * scale, part.cents))
            )
    return out


def fitted_speech(tmp, name, voice, parts):
    """The speech, spoken faster by the engine itself where the clip's length is fixed."""
    spoken = speech(tmp, voice, parts, 1.0)
    if name not in clip_table.FIXED_FRAMES:
        return spoken
    room = clip_table.FIXED_FRAMES[name] / clip_table.layout(name)["rate"] - LEAD_S - MIN_TAIL_S
    scale = 1.0
    for _ in range(6):
        if len(spoken) / SPEECH_RATE <= room:
            return spoken
        # Engines do not shorten in proportion: aim a little short and try again.
        scale *= room / (len(spoken) / SPEECH_RATE) * 0.98
        spoken = speech(tmp, voice, parts, scale)
    sys.exit(f"{name}: {len(spoken) / SPEECH_RATE:.2f} s of speech will not fit {room:.2f} s")


def write_speech(path, samples):
    """16-bit WAVE at SPEECH_RATE, turned down only if the colouring took it past full scale."""
    scale = min(1.0, 0.99 / max(abs(v) for v in samples)) * 32767
    pcm = array.array("h", (round(v * scale) for v in samples))
    if sys.byteorder != "little":
        pcm.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SPEECH_RATE)
        w.writeframes(pcm.tobytes())


def frame_count(name, speech_s):
    """The clip's length in frames: fixed for some, else the speech plus a little air."""
    lay = clip_table.layout(name)
    rate = lay["rate"]
    if name in clip_table.FIXED_FRAMES:
        return clip_table.FIXED_FRAMES[name]
    frames = round((LEAD_S + speech_s + TAIL_S) * rate)
    # Strictly inside the shortest and longest clips and the smallest and largest files.
    frames = max(frames, math.ceil(clip_table.MIN_SECONDS * rate * 1.03))
    while clip_table.file_size(name, frames) <= clip_table.MIN_FILE_BYTES + 64:
        frames += 1
    if (
        frames >= clip_table.MAX_SECONDS * rate
        or clip_table.file_size(name, frames) >= clip_table.MAX_FILE_BYTES
    ):
        sys.exit(f"{name}: {speech_s:.2f} s of speech is too long for its slot")
    want_odd = lay["odd"] is not None
    if (frames * lay["bits"] // 8) % 2 != want_odd:
        frames += 1
    return frames


def resample(tmp, samples, rate, bits):
    """SoX's very-high-quality resampler, from SPEECH_RATE to the clip's rate, as floats."""
    src, dst = os.path.join(tmp, "fit-in.f32"), os.path.join(tmp, "fit-out.f32")
    engines.write_f32(src, samples)
    # 8-bit hiss is flat while speech falls away above a kilohertz or two: lifting the top
    # keeps the upper formants, which carry the consonants, clear of it.
    lift = PRESENCE_8BIT if bits == 8 else ()
    run(["sox", "-D", *F32, "-r", str(SPEECH_RATE), src, *F32, dst, *lift, "rate", "-v", str(rate)])
    return engines.read_f32(dst)


def level(samples, bits):
    """Gain that brings the voiced part to TARGET_RMS, its peak kept clear of the top code."""
    peak = max(abs(v) for v in samples)
    voiced = [v for v in samples if abs(v) > 0.03 * peak]
    rms = math.sqrt(sum(v * v for v in voiced) / len(voiced))
    full = 1 << (bits - 1)
    return min(TARGET_RMS / rms, (full - HEADROOM_STEPS) / full / peak)


def quantise(samples, bits, seed):
    """PCM bytes with triangular dither. Digital silence stays silent: the lead, the air after
    the speech and the pauses carry no hiss."""
    rng = random.Random(seed)
    full = 1 << (bits - 1)
    codes = []
    for v in samples:
        x = v * full
        if v != 0.0:
            x += rng.random() - rng.random()
        q = math.floor(x + 0.5)
        assert -full < q < full - 1, (v, q)
        codes.append(q)
    if bits == 8:
        return bytes(q + 128 for q in codes)
    pcm = array.array("h", codes)
    if sys.byteorder != "little":
        pcm.byteswap()
    return pcm.tobytes()


def render(tmp, name, cast, line, speech_dir):
    lay = clip_table.layout(name)
    rate, bits = lay["rate"], lay["bits"]
    spoken = fitted_speech(tmp, name, VOICES[cast], performance(name, line))
    if speech_dir:
        write_speech(os.path.join(speech_dir, f"{name}.wav"), spoken)
    frames = frame_count(name, len(spoken) / SPEECH_RATE)
    fitted = resample(tmp, silence(round(LEAD_S * SPEECH_RATE)) + spoken, rate, bits)[:frames]
    fitted.extend(silence(frames - len(fitted)))
    fade = round(FADE_S * rate)
    for i in range(fade):
        fitted[frames - fade + i] *= (fade - 1 - i) / fade
    gain = level(fitted, bits)
    pcm = quantise([v * gain for v in fitted], bits, zlib.crc32(name.encode()))
    assert len(pcm) == frames * bits // 8, (name, len(pcm), frames)
    return riff.wave(
        pcm,
        rate,
        bits,
        fact=lay["fact"],
        fmt_ext=lay["fmt_ext"],
        trailing=lay["trailing"],
        odd=lay["odd"] or riff.PAD,
    )


def chime():
    """Two soft bell tones, a major third apart, falling: our default alert, 0.3 s."""
    rate, total = 22050, round(0.3 * 22050)
    notes = ((1318.51, 0.0), (1046.50, 0.12))  # E6 then C6
    out = bytearray()
    for i in range(total):
        t = i / rate
        v = 0.0
        for freq, start in notes:
            if t < start:
                continue
            u = t - start
            attack = min(1.0, u / 0.004)
            env = attack * math.exp(-u * 11.0)
            v += env * (math.sin(2 * math.pi * freq * u) + 0.25 * math.sin(4 * math.pi * freq * u))
        fade = min(1.0, (total - 1 - i) / (0.02 * rate))
        s = max(-32767, min(32767, round(v * fade * 0.45 * 32767)))
        out += s.to_bytes(2, "little", signed=True)
    return riff.wave(bytes(out), rate, 16)


def main():
    args = sys.argv[1:]
    speech_dir = options.take(args, "--speech")
    if speech_dir:
        os.makedirs(speech_dir, exist_ok=True)
    resources = args[0]
    rows = [line.rstrip("\n").split("\t") for line in sys.stdin if line.strip()]
    names = [r[0] for r in rows]
    if sorted(names) != sorted(clip_table.FORMAT):
        sys.exit(f"catalogue and clip table disagree: {set(names) ^ set(clip_table.FORMAT)}")
    os.makedirs(os.path.join(resources, "wave"), exist_ok=True)
    os.makedirs(os.path.join(resources, "sound"), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        engines.check_voices(tmp, VOICES)
        for name, cast, line, *_ in rows:
            data = render(tmp, name, cast, line, speech_dir)
            with open(os.path.join(resources, "wave", f"{name}.wav"), "wb") as f:
                f.write(data)
    with open(os.path.join(resources, "sound", "Alert.wav"), "wb") as f:
        f.write(chime())


if __name__ == "__main__":
    main()
