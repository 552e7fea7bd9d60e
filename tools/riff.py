"""RIFF WAVE writer with control over the chunk layout, byte for byte.

The program's clips are not all textbook files: some carry a "fact" chunk, an 18-byte "fmt ",
trailing chunks, an odd data length without its pad byte, or a RIFF size one short. The player has
to cope with all of them, so the generator must be able to write each one on purpose.
"""

import struct

# How an odd-length "data" chunk ends.
PAD = "pad"  # pad byte present, RIFF size counts it
NO_PAD = "no-pad"  # file ends right after the data; only valid when "data" is the last chunk
SHORT_RIFF = "short-riff"  # pad byte present, RIFF size one less than the file holds


def chunk(cid, payload, pad=True):
    assert len(cid) == 4
    out = cid.encode("ascii") + struct.pack("<I", len(payload)) + payload
    if pad and len(payload) % 2:
        out += b"\0"
    return out


def wave(pcm, rate, bits, *, fact=False, fmt_ext=False, trailing=(), odd=PAD):
    """A mono PCM WAVE file as bytes.

    pcm: the sample bytes (8-bit unsigned or 16-bit signed little-endian).
    fact: put a "fact" chunk (frame count) between "fmt " and "data".
    fmt_ext: write the 18-byte "fmt " that ends with cbSize = 0.
    trailing: (id, payload) chunks written after "data".
    odd: what an odd-length data chunk does (PAD, NO_PAD or SHORT_RIFF).
    """
    assert bits in (8, 16)
    align = bits // 8
    assert len(pcm) % align == 0
    frames = len(pcm) // align
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * align, align, bits)
    if fmt_ext:
        fmt += struct.pack("<H", 0)
    body = chunk("fmt ", fmt)
    if fact:
        body += chunk("fact", struct.pack("<I", frames))
    odd_data = len(pcm) % 2 == 1
    if odd != PAD:
        assert odd_data, "only an odd data chunk can lack a pad byte"
    if odd == NO_PAD:
        assert not trailing, "a missing pad byte is only possible at the end of the file"
    body += chunk("data", pcm, pad=odd != NO_PAD)
    for cid, payload in trailing:
        body += chunk(cid, payload)
    riff_size = 4 + len(body)
    if odd == SHORT_RIFF:
        riff_size -= 1
    return b"RIFF" + struct.pack("<I", riff_size) + b"WAVE" + body
