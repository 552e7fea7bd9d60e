"""Who sounds like what: an engine's voice, its pitch and pace, and a little sox colouring.

Debian packages five recorded speakers (flite's kal, awb, rms, slt; festival's ked) besides
espeak-ng's formant voices, for eleven cast members and the narrator; so a speaker serves more
than one, told apart by pitch, pace and timbre. Each choice was weighed with tools/word_errors.py:
the recogniser finds espeak-ng's voices hard to make out, and sox's pitch shift costs clarity
except upwards on a man's voice, so pitch comes from the engines where they can set it.
"""

from dataclasses import dataclass, field


@dataclass(frozen=True)
class Voice:
    engine: str  # "flite", "festival" or "espeak-ng"
    name: str  # the engine's own name for the voice
    pitch: int = 0  # mean F0 in Hz (espeak-ng: its -p, 0..99); 0 keeps the voice's own
    range: int = 0  # F0 spread in Hz about that mean (with pitch; not espeak-ng)
    pace: float = 1.0  # length against the voice's usual: 1.2 is slower
    sox: tuple = field(default=())  # effects applied to the voice at 22050 Hz


VOICES = {
    # A jolly big man: deep, warm and unhurried. The deepest natural voice, slowed, its chest
    # warmed a little.
    "Rumbold": Voice("flite", "rms", pace=1.1, sox=("bass", "+3")),
    # The butler: received pronunciation, measured. Only espeak-ng speaks RP; of its voices the
    # Klatt ones are the clearest.
    "Osric": Voice("espeak-ng", "en-gb-x-rp+klatt4", pitch=40, pace=1.17),
    # An old gentleman: slow and a little quavering. A deeper tremolo blurs his consonants.
    "Bertram": Voice(
        "festival", "ked_diphone", pitch=125, range=22, pace=1.2, sox=("tremolo", "5", "12")
    ),
    # A cheerful woman: bright and quick. High, with a wide swing; this speaker is dark above
    # her fundamental without the treble.
    "Hollis": Voice("flite", "slt", pitch=205, range=40, pace=0.9, sox=("treble", "+5")),
    # The detective: American, low and dry.
    "Marlowe": Voice("flite", "kal16", pitch=78, range=8, pace=1.05),
    # A woman in a headscarf: Scottish lilt. The Scottish voice raised to a woman's pitch, and
    # its formants with it.
    "Fenn": Voice("flite", "awb", pitch=166, range=28, sox=("pitch", "300")),
    # The photographer: eager, higher, fast.
    "Ansel": Voice("flite", "rms", pace=0.88, sox=("pitch", "400")),
    # The chess player: northern, thoughtful. The Scottish voice, low and slow.
    "Orrin": Voice("flite", "awb", pitch=115, range=14, pace=1.15),
    # The accountant: precise, a touch mechanical. Higher than the other two on this speaker,
    # level pitch, brisk.
    "Mr. Quince": Voice("flite", "kal16", pitch=135, range=0, pace=0.92),
    # The thrifty old man: Scottish, thin and reedy, in no hurry.
    "Mr. Tuppence": Voice("flite", "awb", pitch=160, range=18, pace=1.2, sox=("highpass", "250")),
    # The policeman: firm and steady. Between the detective and the accountant in pitch, and
    # fuller in the chest.
    "Officer Dunmore": Voice(
        "festival", "kal_diphone", pitch=108, range=12, pace=1.05, sox=("bass", "+2")
    ),
    # The closing clip: a friendly narrator who is none of the cast, calm. The clearest voice
    # of all.
    "End": Voice("festival", "cmu_us_slt_arctic_hts", pace=1.1),
}


@dataclass(frozen=True)
class Say:
    text: str
    pace: float = 1.0  # against the voice's own
    cents: int = 0  # a hum's rise or fall


@dataclass(frozen=True)
class Pause:
    seconds: float


def performance(resource, line):
    """What a clip speaks: its line, and for the longest clip a slow telling of it."""
    if resource == "rumbold3":
        # Fifteen seconds from a one-line caption: the story-teller takes his time, pauses to
        # think and hums, and never gets past the beginning.
        words = line.split()
        half = len(words) // 2
        return (
            Say(" ".join(words[:half]), pace=1.4),
            Pause(0.7),
            Say(" ".join(words[half:]), pace=1.4),
            Pause(1.2),
            Say("Hmm."),
            Pause(0.9),
            Say("Hmm,", cents=300),
            Pause(0.25),
            Say("hmm.", cents=-150),
            Pause(1.0),
            Say("Where to begin?"),
            Pause(1.2),
            Say(line, pace=1.25),
            Pause(1.3),
            Say("Hmm, yes.", pace=1.3, cents=-150),
        )
    return (Say(line),)
