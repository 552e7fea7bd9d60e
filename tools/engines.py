"""The speech engines behind the voices: flite, festival and espeak-ng, each driven from a Voice.

Each engine speaks at its own rate (8, 16, 22.05 or 32 kHz); sox brings every one to SPEECH_RATE
with its best resampler before the voice's colouring, so that the rest of the generator sees one
kind of speech.
"""

import array
import os
import subprocess
import sys

SPEECH_RATE = 22050
F32 = ["-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-c", "1"]
# Festival's statistical voice makes its own pitch; only its pace can be set.
HTS_VOICES = {"cmu_us_slt_arctic_hts"}
# Of flite's voices, this one keeps its own pitch whatever it is asked.
FLITE_FIXED_PITCH = {"rms"}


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
    if voice.engine == "festival":
        return voice.name not in HTS_VOICES
    if voice.engine == "flite":
        return voice.name not in FLITE_FIXED_PITCH
    return True


def _festival_setup(voice, pace):
    if voice.name in HTS_VOICES:
        # The statistical engine takes a speed, not a length.
        return (
            f'(set! hts_engine_params (append hts_engine_params (list (list "-r" {1 / pace:.4f}))))'
        )
    setup = f"(Parameter.set 'Duration_Stretch {pace:.4f})"
    if voice.pitch:
        setup += (
            f"(set! int_lr_params '((target_f0_mean {voice.pitch}) (target_f0_std {voice.range})"
            " (model_f0_mean 170) (model_f0_std 34)))"
        )
    return setup


def engine_wave(tmp, voice, text, pace):
    """The engine's own WAVE file of the voice speaking text, pace times its usual length."""
    out = os.path.join(tmp, "engine.wav")
    pace *= voice.pace
    if voice.engine == "flite":
        cmd = ["flite", "-voice", voice.name, "--setf", f"duration_stretch={pace:.4f}"]
        if voice.pitch:
            cmd += ["--setf", f"int_f0_target_mean={voice.pitch}"]
            cmd += ["--setf", f"int_f0_target_stddev={voice.range}"]
        run(cmd + ["-t", text, "-o", out])
    elif voice.engine == "festival":
        setup = _festival_setup(voice, pace)
        run(
            ["text2wave", "-eval", f"(voice_{voice.name})", "-eval", f"(begin {setup})", "-o", out],
            stdin=text.encode(),
        )
    elif voice.engine == "espeak-ng":
        cmd = ["espeak-ng", "-v", voice.name, "-s", str(round(175 / pace))]
        if voice.pitch:
            cmd += ["-p", str(voice.pitch)]
        run(cmd + ["-w", out, text])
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
    for cast, voice in voices.items():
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
