"""Byte layout of every clip: sample format, chunk layout and, for a few, an exact length.

The odd layouts are deliberate: each is a shape WAVE writers leave, and the player must take them
all.
"""

from riff import NO_PAD, PAD, SHORT_RIFF

# (bits, rate) -> resources
_FORMATS = {
    (
        8,
        8000,
    ): """tuppence1 fenn1 fenn2 rumbold2 rumbold3 rumbold4 rumbold6 rumbold7 rumbold8
                  rumbold12 rumbold13 rumbold14 Marlowe1 Marlowe2 Quince1 Quince2 Quince4 Ansel3
                  Osric1 Osric2 Bertram3 Bertram4 Hollis2 Hollis3 Hollis4 Orrin2 Orrin3 End""",
    (
        8,
        11025,
    ): """rumbold1 rumbold10 rumbold11 Rumbold15 Marlowe3 Marlowe4 Marlowe5 Ansel1 Ansel2
                   Police1 Police2 Hollis1 Orrin1""",
    # Really 11127 Hz, an old sound card's rate: played at 11025 it would run slow.
    (8, 11127): "rumbold9 Bertram1 Quince3",
    (8, 22050): "Bertram2",
    (16, 44100): "rumbold5",
}
FORMAT = {name: fmt for fmt, names in _FORMATS.items() for name in names.split()}

WITH_FACT = {"rumbold7", "rumbold10", "rumbold13", "rumbold14", "Bertram2", "End"}
WITH_FMT_EXT = {"Bertram2"}
TRAILING = {name: (("alia", bytes(34)), ("mark", bytes(66))) for name in ("Marlowe4", "Marlowe5")}

# Odd data lengths. The twelve plain ones are spread over every rate and layout that allows one,
# so that a pad byte before a trailing chunk and after a "fact" chunk both occur.
ODD = {
    "Quince1": NO_PAD,
    "Quince2": NO_PAD,
    "Ansel3": NO_PAD,
    "Bertram4": NO_PAD,
    "Marlowe3": SHORT_RIFF,
    "Hollis1": SHORT_RIFF,
    **{
        name: PAD
        for name in """fenn2 rumbold2 rumbold8 rumbold9 rumbold14 Rumbold15 Marlowe1
                                Marlowe4 Osric1 Hollis4 Orrin1 Police2""".split()
    },
}

HEADER_BYTES = 44  # RIFF + WAVE + "fmt " (16) + "data" headers: the default layout
# Exact frame counts: the smallest and largest files, the shortest and longest clips, the end.
FIXED_FRAMES = {
    "Hollis3": 7474 - HEADER_BYTES,
    "rumbold5": (163724 - HEADER_BYTES) // 2,
    "rumbold11": round(0.90 * 11025),
    "rumbold3": 120640,
    "End": 18000,
}
# Every other clip lies strictly inside these, in bytes and in seconds; kept with a margin.
MIN_FILE_BYTES, MAX_FILE_BYTES = 7474, 163724
MIN_SECONDS, MAX_SECONDS = 0.90, 15.08


def layout(name):
    bits, rate = FORMAT[name]
    return dict(
        bits=bits,
        rate=rate,
        fact=name in WITH_FACT,
        fmt_ext=name in WITH_FMT_EXT,
        trailing=TRAILING.get(name, ()),
        odd=ODD.get(name),
    )


def file_size(name, frames):
    """The file length that the writer will produce for that many frames."""
    lay = layout(name)
    data = frames * lay["bits"] // 8
    size = 12 + 8 + (18 if lay["fmt_ext"] else 16) + (12 if lay["fact"] else 0) + 8 + data
    if data % 2 and lay["odd"] != NO_PAD:
        size += 1
    return size + sum(8 + len(p) + len(p) % 2 for _, p in lay["trailing"])
