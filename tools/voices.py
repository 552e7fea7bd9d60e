"""Who sounds like what: an espeak-ng voice and a little sox colouring per cast member.

Each voice differs from the others in accent, variant, pitch and pace, so that a listener can tell
the cast apart without the menu.
"""

from dataclasses import dataclass, field


@dataclass(frozen=True)
class Voice:
    espeak: str  # language + variant; "en+m3", not "en-gb+m3", where espeak-ng drops the variant
    pitch: int  # espeak -p, 0..99
    speed: int  # espeak -s, words per minute
    sox: tuple = field(default=())  # effects applied to the voice at 22050 Hz


VOICES = {
    # A jolly big man: deep, warm and unhurried.
    "Rumbold": Voice("en+m3", 38, 160, ("pitch", "-250", "bass", "+4")),
    # The butler: received pronunciation, measured.
    "Osric": Voice("en-gb-x-rp+m6", 54, 138),
    # An old gentleman: slow and a little quavering.
    "Bertram": Voice("en-gb-x-rp+grandpa", 40, 128),
    # A cheerful woman: bright and quick.
    "Hollis": Voice("en+f5", 72, 178),
    # The detective: American, low and dry.
    "Marlowe": Voice("en-us+m7", 22, 148, ("pitch", "-150")),
    # A woman in a headscarf: Scottish lilt.
    "Fenn": Voice("en-gb-scotland+f2", 55, 158),
    # The photographer: eager, higher, fast.
    "Ansel": Voice("en-us+m4", 86, 185),
    # The chess player: northern, thoughtful.
    "Orrin": Voice("en-gb-x-gbclan+m1", 74, 145),
    # The accountant: precise, a touch mechanical.
    "Mr. Quince": Voice("en-gb-x-gbcwmd+klatt2", 76, 172),
    # The thrifty old man: Scottish, thin and reedy, in no hurry.
    "Mr. Tuppence": Voice("en-gb-scotland+m5", 68, 132),
    # The policeman: firm and steady.
    "Officer Dunmore": Voice("en+m1", 44, 150),
    # The closing clip: a friendly narrator who is none of the cast.
    "End": Voice("en+f3", 58, 160),
}


def ssml_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def performance(resource, line):
    """The SSML that a clip speaks: its line, and for the longest clip a slow telling of it."""
    if resource == "rumbold3":
        # Fifteen seconds from a one-line caption: the story-teller takes his time, pauses to
        # think and hums, and never gets past the beginning.
        words = ssml_escape(line).split()
        half = len(words) // 2
        first, second = " ".join(words[:half]), " ".join(words[half:])
        return (
            f'<prosody rate="70%">{first} <break time="700ms"/> {second}</prosody>'
            '<break time="1200ms"/> Hmm. <break time="900ms"/>'
            '<prosody pitch="+20%">Hmm,</prosody> <prosody pitch="-10%">hmm.</prosody>'
            '<break time="1000ms"/> Where to begin? <break time="1200ms"/>'
            f'<prosody rate="80%">{ssml_escape(line)}</prosody>'
            '<break time="1300ms"/> <prosody rate="75%" pitch="-10%">Hmm, yes.</prosody>'
        )
    return ssml_escape(line)
