"""The speech engines behind the voices: RHVoice and flite, each driven from a Voice.

Each engine speaks at its own rate (RHVoice 24 kHz, flite 8 or 16 kHz); sox brings every one to
SPEECH_RATE with its best resampler before the voice's colouring, so that the rest of the
generator sees one kind of speech.
"""

import array
import os
import subprocess
import sys

SPEECH_RATE = 22050
F32 = ["-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-c", "1"]
# Of flite's voices, this one keeps its own pitch whatever it is asked.
FLITE_FIXED_PITCH = {"rms"}
RHVOICE_CONF = "/etc/RHVoice/RHVoice.conf"
# RHVoice's English voices whose data is LGPL; its package also holds two that may not be used in
# a product (CC-BY-NC-ND).
RHVOICE_FREE = {"alan", "bdl", "clb", "slt"}


def run(cmd, stdin=None):
    res = subprocess.run(cmd, input=stdin, capture_output=True)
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


def can_set_pitch(voice):
    return not (voice.engine == "flite" and voice.name in FLITE_FIXED_PITCH)


def engine_wave(tmp, voice, text, pace):
    """The engine's own WAVE file of the voice speaking text, pace times its usual length."""
    out = os.path.join(tmp, "engine.wav")
    pace *= voice.pace
    if voice.engine == "rhvoice":
        # Pitch and rate are percentages of the voice's own; the rate is a speed.
        cmd = ["RHVoice-test", "-p", voice.name, "-r", str(round(100 / pace))]
        if voice.pitch:
            cmd += ["-t", str(voice.pitch)]
        run(cmd + ["-o", out], stdin=text.encode())
    elif voice.engine == "flite":
        cmd = ["flite", "-voice", voice.name, "--setf", f"duration_stretch={pace:.4f}"]
        if voice.pitch:
            cmd += ["--setf", f"int_f0_target_mean={voice.pitch}"]
            cmd += ["--setf", f"int_f0_target_stddev={voice.range}"]
        run(cmd + ["-t", text, "-o", out])
    else:
        sys.exit(f"no engine {voice.engine!r}")
    return out


def speak(tmp, voice, text, pace=1.0, cents=0):
    """The voice speaking text as floats at SPEECH_RATE, coloured; cents shifts a hum's pitch."""
    engine = engine_wave(tmp, voice, text, pace)
    out = os.path.join(tmp, "speech.f32")
    # Headroom first: resampling overshoots a little, and the colouring may lift some bands
    # above the engine's full scale. The engines leave a little DC (flite's rms about -47 dB),
    # which would only take room from the 8-bit clips.
    effects = ["gain", "-6", "rate", "-v", str(SPEECH_RATE), "highpass", "50", *voice.sox]
    if cents:
        effects += ["pitch", str(cents)]
    run(["sox", "-D", engine, *F32, out, *effects])
    return read_f32(out)


def check_voices(tmp, voices):
    """An engine quietly ignores a setting that its voice does not take: make sure each counts."""
    if any(v.engine == "rhvoice" for v in voices.values()) and os.path.exists(RHVOICE_CONF):
        # RHVoice reads its defaults from here, and the clips are made with none changed.
        with open(RHVOICE_CONF) as f:
            if any(line.strip() and not line.lstrip().startswith(";") for line in f):
                sys.exit(f"{RHVOICE_CONF} changes RHVoice's defaults: the clips need none changed")
    for cast, voice in voices.items():
        if voice.engine == "rhvoice" and voice.name not in RHVOICE_FREE:
            sys.exit(f"{cast}: RHVoice's {voice.name} is not one of its LGPL voices")
        if voice.pitch and not can_set_pitch(voice):
            sys.exit(f"{cast}: {voice.engine} voice {voice.name} keeps its own pitch")
        plain = type(voice)(voice.engine, voice.name)
        for what, changed in (("pitch", voice.pitch), ("pace", voice.pace != 1.0)):
            if not changed:
                continue
            probe = type(voice)(
                voice.engine,
                voice.name,
                pitch=voice.pitch if what == "pitch" else 0,
                range=voice.range if what == "pitch" else 0,
                pace=voice.pace if what == "pace" else 1.0,
            )
            with open(engine_wave(tmp, plain, "probe", 1.0), "rb") as f:
                base = f.read()
            with open(engine_wave(tmp, probe, "probe", 1.0), "rb") as f:
                if f.read() == base:
                    sys.exit(f"{cast}: {voice.engine} ignores the {what} of {voice.name}")
