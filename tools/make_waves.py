"""Speaks every catalogue line into resources/wave/<resource>.wav and writes the alert chime.

Reads the catalogue dump on standard input, of each row its first three fields: resource, cast
member, line. espeak-ng speaks, sox colours, resamples and quantises (never dithering, so the bytes
repeat), and riff.py lays the bytes out. Usage: make_waves.py RESOURCES_DIR < catalogue.tsv
"""

import array
import math
import os
import subprocess
import sys
import tempfile
import wave

import clip_table
import riff
from voices import VOICES, performance

SPEECH_RATE = 22050  # espeak-ng's own output rate
LEAD_S, TAIL_S, MIN_TAIL_S = 0.08, 0.22, 0.05
SILENCE_THRESHOLD = 0.004
TARGET_RMS = 0.16  # about -16 dBFS over the voiced part
PEAK_CEILING = 0.84  # -1.5 dBFS before resampling, which can overshoot a little


def run(cmd):
    res = subprocess.run(cmd, capture_output=True)
    err = res.stderr.decode(errors="replace")
    if res.returncode != 0:
        sys.exit(f"{cmd[0]} failed ({res.returncode}): {err}")
    if "clip" in err.lower():
        sys.exit(f"{cmd[0]} clipped: {err}")
    return res.stdout


def read_f32(path):
    a = array.array("f")
    with open(path, "rb") as f:
        a.frombytes(f.read())
    if sys.byteorder != "little":
        a.byteswap()
    return a


def write_f32(path, samples):
    a = array.array("f", samples)
    if sys.byteorder != "little":
        a.byteswap()
    with open(path, "wb") as f:
        f.write(a.tobytes())


F32 = ["-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-c", "1"]


def check_voices(tmp):
    """espeak-ng ignores a variant it cannot apply without a word: make sure each one counts."""

    def sample(name):
        out = os.path.join(tmp, "probe.wav")
        run(["espeak-ng", "-v", name, "-w", out, "probe"])
        with open(out, "rb") as f:
            return f.read()

    for cast, voice in VOICES.items():
        base, _, variant = voice.espeak.partition("+")
        if variant and sample(voice.espeak) == sample(base):
            sys.exit(f"{cast}: espeak-ng does not apply variant {variant!r} to {base!r}")


def speak(tmp, voice, ssml):
    """The voice speaking the SSML, coloured, as floats at SPEECH_RATE with silence trimmed."""
    spoken = os.path.join(tmp, "spoken.wav")
    run(
        [
            "espeak-ng",
            "-m",
            "-v",
            voice.espeak,
            "-p",
            str(voice.pitch),
            "-s",
            str(voice.speed),
            "-a",
            "100",
            "-w",
            spoken,
            f"<speak>{ssml}</speak>",
        ]
    )
    with wave.open(spoken) as w:
        assert w.getframerate() == SPEECH_RATE and w.getnchannels() == 1
    coloured = os.path.join(tmp, "coloured.f32")
    run(["sox", "-D", spoken, *F32, coloured, *voice.sox])
    return trim_silence(read_f32(coloured))


def trim_silence(s):
    loud = [i for i, v in enumerate(s) if abs(v) > SILENCE_THRESHOLD]
    if not loud:
        sys.exit("espeak-ng produced silence")
    # Keep a few milliseconds around the voice so that soft onsets are not cut.
    margin = int(0.01 * SPEECH_RATE)
    return s[max(0, loud[0] - margin) : loud[-1] + margin + 1]


def stretch(tmp, samples, factor):
    """The same speech, factor times faster, pitch kept."""
    src, dst = os.path.join(tmp, "fit-in.f32"), os.path.join(tmp, "fit-out.f32")
    write_f32(src, samples)
    run(["sox", "-D", *F32, "-r", str(SPEECH_RATE), src, *F32, dst, "tempo", "-s", f"{factor:.6f}"])
    return trim_silence(read_f32(dst))


def level(samples):
    """Gain that brings the voiced part to TARGET_RMS without passing PEAK_CEILING."""
    voiced = [v for v in samples if abs(v) > 0.02]
    rms = math.sqrt(sum(v * v for v in voiced) / len(voiced))
    peak = max(abs(v) for v in samples)
    return min(TARGET_RMS / rms, PEAK_CEILING / peak)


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


def render(tmp, name, cast, line):
    lay = clip_table.layout(name)
    rate, bits = lay["rate"], lay["bits"]
    voice = VOICES[cast]
    speech = speak(tmp, voice, performance(name, line))
    if name in clip_table.FIXED_FRAMES:
        room = clip_table.FIXED_FRAMES[name] / rate - LEAD_S - MIN_TAIL_S
        if len(speech) / SPEECH_RATE > room:
            speech = stretch(tmp, speech, len(speech) / SPEECH_RATE / room * 1.01)
    frames = frame_count(name, len(speech) / SPEECH_RATE)
    gain = level(speech)
    lead = [0.0] * round(LEAD_S * SPEECH_RATE)
    src = os.path.join(tmp, "levelled.f32")
    write_f32(src, lead + [v * gain for v in speech])
    encoding = ["-e", "unsigned", "-b", "8"] if bits == 8 else ["-e", "signed", "-b", "16"]
    pcm = run(
        [
            "sox",
            "-D",
            *F32,
            "-r",
            str(SPEECH_RATE),
            src,
            "-t",
            "raw",
            *encoding,
            "-L",
            "-c",
            "1",
            "-",
            "rate",
            "-v",
            str(rate),
            "pad",
            "0",
            "1",
            "trim",
            "0",
            f"{frames}s",
            "fade",
            "t",
            "0",
            f"{frames}s",
            "0.02",
        ]
    )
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
    resources = sys.argv[1]
    rows = [line.rstrip("\n").split("\t") for line in sys.stdin if line.strip()]
    names = [r[0] for r in rows]
    if sorted(names) != sorted(clip_table.FORMAT):
        sys.exit(f"catalogue and clip table disagree: {set(names) ^ set(clip_table.FORMAT)}")
    os.makedirs(os.path.join(resources, "wave"), exist_ok=True)
    os.makedirs(os.path.join(resources, "sound"), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        check_voices(tmp)
        for name, cast, line, *_ in rows:
            data = render(tmp, name, cast, line)
            with open(os.path.join(resources, "wave", f"{name}.wav"), "wb") as f:
                f.write(data)
    with open(os.path.join(resources, "sound", "Alert.wav"), "wb") as f:
        f.write(chime())


if __name__ == "__main__":
    main()
