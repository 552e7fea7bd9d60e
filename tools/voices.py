"""Who sounds like what: an engine's voice, its pitch and pace, and a little sox colouring.

RHVoice's four English speakers (alan, a Scot; bdl, an American man; clb and slt, American women)
are the clearest that Debian has, so they carry the cast, told apart by pitch, pace and timbre;
flite's kal keeps the detective, whose low voice on bdl would be Rumbold's. SVOX Pico was tried
and lost: the recogniser makes out about half of its words (tools/word_errors.py). No two cast
members on one speaker sit within 15 % of each other's median pitch (tools/pitches.py checks it);
the two women in the pictures, Hollis and Fenn, speak with women's voices, the nine men with
men's.
"""

from dataclasses import dataclass, field


@dataclass(frozen=True)
class Voice:
    engine: str  # "rhvoice" or "flite"
    name: str  # the engine's own name for the voice
    pitch: int = 0  # flite: mean F0 in Hz; rhvoice: percent of the voice's own; 0 keeps it
    range: int = 0  # F0 spread in Hz about that mean (flite, with pitch)
    pace: float = 1.0  # length against the voice's usual: 1.2 is slower
    sox: tuple = field(default=())  # effects applied to the voice at 22050 Hz


VOICES = {
    # A jolly big man: deep, warm and unhurried. The American man at his lowest, slowed, his
    # chest warmed a little.
    "Rumbold": Voice("rhvoice", "bdl", pitch=70, pace=1.1, sox=("bass", "+3")),
    # The butler: measured and precise. The Scot, slow, in the middle of his range.
    "Osric": Voice("rhvoice", "alan", pitch=92, pace=1.12),
    # An old gentleman: slow and a little quavering, his voice risen with age.
    "Bertram": Voice("rhvoice", "alan", pitch=110, pace=1.2, sox=("tremolo", "5", "8")),
    # A cheerful woman: bright and quick.
    "Hollis": Voice("rhvoice", "clb", pitch=115, pace=0.9, sox=("treble", "+3")),
    # The detective: American, low and dry. Flite's diphones give him a timbre of his own.
    "Marlowe": Voice("flite", "kal16", pitch=78, range=8, pace=1.05),
    # A woman in a headscarf: homely and warm, lower than Hollis and slower.
    "Fenn": Voice("rhvoice", "slt", pitch=92, pace=1.05),
    # The photographer: eager, higher, fast.
    "Ansel": Voice("rhvoice", "bdl", pitch=130, pace=0.88),
    # The chess player: thoughtful, low and slow.
    "Orrin": Voice("rhvoice", "bdl", pitch=90, pace=1.15),
    # The accountant: precise and brisk.
    "Mr. Quince": Voice("rhvoice", "bdl", pitch=105, pace=0.92),
    # The thrifty old man: Scottish, thin and reedy, unhurried.
    "Mr. Tuppence": Voice("rhvoice", "alan", pitch=130, pace=1.1, sox=("highpass", "250")),
    # The policeman: firm and steady, fuller in the chest.
    "Officer Dunmore": Voice("rhvoice", "alan", pitch=78, pace=1.05, sox=("bass", "+2")),
    # The closing clip: a friendly narrator who is none of the cast, calm: the cheerful woman's
    # speaker, well below her and slower.
    "End": Voice("rhvoice", "clb", pitch=88, pace=1.1),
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
        # think and hums, and never gets past the beginning. RHVoice spells "Hmm" out letter by
        # letter; "Hum" it says as one hum.
        words = line.split()
        half = len(words) // 2
        return (
            Say(" ".join(words[:half]), pace=1.4),
            Pause(0.7),
            Say(" ".join(words[half:]), pace=1.4),
            Pause(1.2),
            Say("Hum."),
            Pause(0.9),
            Say("Hum,", cents=300),
            Pause(0.25),
            Say("hum.", cents=-150),
            Pause(1.0),
            Say("Where to begin?"),
            Pause(1.2),
            Say(line, pace=1.25),
            Pause(1.3),
            Say("Hum, yes.", pace=1.3, cents=-150),
        )
    return (Say(line),)
