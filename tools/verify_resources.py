"""Checks every file under resources/ against the rules it was made to, reading only the bytes.

Written apart from the generators, with its own tables and parser, so that a fault in the writer is
not repeated here. Usage: verify_resources.py RESOURCES_DIR [CATALOGUE_TSV]
Prints one line per clip and exits non-zero on the first broken rule.
"""

import math
import os
import struct
import sys

FORMATS = {
    (8, 8000): "tuppence1 fenn1 fenn2 rumbold2 rumbold3 rumbold4 rumbold6 rumbold7 rumbold8 "
    "rumbold12 rumbold13 rumbold14 Marlowe1 Marlowe2 Quince1 Quince2 Quince4 Ansel3 "
    "Osric1 Osric2 Bertram3 Bertram4 Hollis2 Hollis3 Hollis4 Orrin2 Orrin3 End",
    (8, 11025): "rumbold1 rumbold10 rumbold11 Rumbold15 Marlowe3 Marlowe4 Marlowe5 Ansel1 Ansel2 "
    "Police1 Police2 Hollis1 Orrin1",
    (8, 11127): "rumbold9 Bertram1 Quince3",
    (8, 22050): "Bertram2",
    (16, 44100): "rumbold5",
}
FACT = "rumbold7 rumbold10 rumbold13 rumbold14 Bertram2 End".split()
NO_PAD = "Quince1 Quince2 Ansel3 Bertram4".split()
SHORT_RIFF = "Marlowe3 Hollis1".split()
ODD_COUNT = 18
SMALLEST, LARGEST = ("Hollis3", 7474), ("rumbold5", 163724)
SHORTEST, LONGEST = ("rumbold11", 0.90), ("rumbold3", 15.08)
EXACT_FRAMES = {"rumbold3": 120640, "End": 18000, "rumbold11": 9922}

PICTURES = {
    "ImageRumbold": 100,
    "ImageFenn": 88,
    "ImageMarlowe": 100,
    "ImageAnsel": 77,
    "ImageOrrin": 100,
    "ImageOsric": 100,
    "ImageBertram": 100,
    "ImageMrQuince": 100,
    "ImageOfficer": 100,
    "ImageHollis": 100,
    "ImageMrTuppence": 100,
    "ImageEnd": 100,
}
EIGHT_BIT_PICTURES = {"ImageMrTuppence"}


class Broken(Exception):
    pass


def need(cond, what):
    if not cond:
        raise Broken(what)


def u16(b, at):
    return struct.unpack_from("<H", b, at)[0]


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def i32(b, at):
    return struct.unpack_from("<i", b, at)[0]


def chunks(b):
    """[(id, size, offset of payload)] walking the file as it lies, plus whether the last one is
    missing its pad byte."""
    need(b[:4] == b"RIFF" and b[8:12] == b"WAVE", "not RIFF WAVE")
    out, at, unpadded = [], 12, False
    while at < len(b):
        need(len(b) - at >= 8, "truncated chunk header")
        cid, size = b[at : at + 4].decode("latin-1"), u32(b, at + 4)
        need(at + 8 + size <= len(b), f"chunk {cid} runs past the end")
        out.append((cid, size, at + 8))
        at += 8 + size
        if size % 2:
            if at == len(b):
                unpadded = True
            else:
                need(b[at] == 0, f"pad byte after {cid} is not zero")
                at += 1
    return out, unpadded


def check_clip(name, b, bits, rate):
    riff_size = u32(b, 4)
    found, unpadded = chunks(b)
    ids = [c[0] for c in found]
    want = ["fmt "] + (["fact"] if name in FACT else []) + ["data"]
    if name in ("Marlowe4", "Marlowe5"):
        want += ["alia", "mark"]
    need(ids == want, f"chunks {ids}, want {want}")
    by = {c[0]: c for c in found}
    _, fmt_size, fmt = by["fmt "]
    need(fmt_size == (18 if name == "Bertram2" else 16), f"fmt size {fmt_size}")
    if fmt_size == 18:
        need(u16(b, fmt + 16) == 0, "cbSize not 0")
    tag, channels, srate, byte_rate, align, sbits = struct.unpack_from("<HHIIHH", b, fmt)
    need((tag, channels) == (1, 1), f"format {tag}, {channels} channels")
    need((sbits, srate) == (bits, rate), f"{sbits}-bit {srate} Hz, want {bits}-bit {rate} Hz")
    need(align == bits // 8 and byte_rate == rate * align, f"align {align} byte rate {byte_rate}")
    _, data_size, data = by["data"]
    frames = data_size // align
    need(data_size % align == 0, "data not whole frames")
    if "fact" in by:
        need(by["fact"][1] == 4 and u32(b, by["fact"][2]) == frames, "fact frame count")
    for cid, size in (("alia", 34), ("mark", 66)):
        if cid in by:
            need(by[cid][1] == size and not any(b[by[cid][2] : by[cid][2] + size]), f"{cid} chunk")
    odd = data_size % 2 == 1
    need(unpadded == (name in NO_PAD), "pad byte " + ("missing" if unpadded else "present"))
    if name in NO_PAD:
        need(ids[-1] == "data" and len(b) == 8 + riff_size, "no-pad file length")
    elif name in SHORT_RIFF:
        need(odd and riff_size == len(b) - 9, f"RIFF size {riff_size}, file {len(b)}")
    else:
        need(riff_size == len(b) - 8, f"RIFF size {riff_size}, file {len(b)}")
    pcm = b[data : data + data_size]
    if bits == 8:
        samples = [v - 128 for v in pcm]
        full = 128
    else:
        samples = [s for (s,) in struct.iter_unpack("<h", pcm)]
        full = 32768
    peak = max(abs(v) for v in samples) / full
    rms = math.sqrt(sum(v * v for v in samples) / len(samples)) / full
    need(peak > 0.3, f"peak {peak:.2f}: too quiet")
    # The generator leaves a step or two of headroom: a sample on an end code was clipped.
    rails = sum(1 for v in samples if v in (-full, full - 1))
    need(rails == 0, f"{rails} samples on the end codes: clipped")
    edge = max(abs(v) for v in samples[-max(1, rate // 200) :]) / full
    need(edge < 0.05, f"ends with a click ({edge:.2f})")
    return dict(frames=frames, seconds=frames / rate, size=len(b), odd=odd, peak=peak, rms=rms)


def check_clips(resources, catalogue):
    names = [n for names in FORMATS.values() for n in names.split()]
    files = sorted(f for f in os.listdir(os.path.join(resources, "wave")))
    need(files == sorted(f"{n}.wav" for n in names), f"wave files: {files}")
    if catalogue:
        need(sorted(catalogue) == sorted(names), "catalogue resources differ from the clips")
    stats = {}
    for (bits, rate), group in FORMATS.items():
        for name in group.split():
            with open(os.path.join(resources, "wave", f"{name}.wav"), "rb") as f:
                b = f.read()
            try:
                stats[name] = check_clip(name, b, bits, rate)
            except Broken as e:
                sys.exit(f"{name}.wav: {e}")
            s = stats[name]
            print(
                f"{name:10} {bits:2}-bit {rate:5} Hz {s['frames']:7} frames {s['seconds']:6.3f} s "
                f"{s['size']:7} B peak {s['peak']:.2f} rms {s['rms']:.3f}"
                f"{' odd' if s['odd'] else ''}"
            )
    odd = sorted(n for n, s in stats.items() if s["odd"])
    need(len(odd) == ODD_COUNT and set(NO_PAD + SHORT_RIFF) <= set(odd), f"odd clips {odd}")
    for name, size in (SMALLEST, LARGEST):
        need(stats[name]["size"] == size, f"{name} is {stats[name]['size']} bytes, want {size}")
    for name, frames in EXACT_FRAMES.items():
        need(stats[name]["frames"] == frames, f"{name} has {stats[name]['frames']} frames")
    for name, secs in (SHORTEST, LONGEST):
        need(
            abs(stats[name]["seconds"] - secs) < 1.5 / 8000,
            f"{name} lasts {stats[name]['seconds']}",
        )
    for name, s in stats.items():
        if name not in (SMALLEST[0], LARGEST[0]):
            need(SMALLEST[1] < s["size"] < LARGEST[1], f"{name}: {s['size']} bytes out of bounds")
        if name not in (SHORTEST[0], LONGEST[0]):
            need(SHORTEST[1] < s["seconds"] < LONGEST[1], f"{name}: {s['seconds']} s out of bounds")
    levels = [s["rms"] for s in stats.values()]
    need(
        max(levels) / min(levels) < 2.5,
        f"levels differ too much: {min(levels):.3f}..{max(levels):.3f}",
    )


def check_alert(resources):
    with open(os.path.join(resources, "sound", "Alert.wav"), "rb") as f:
        b = f.read()
    found, unpadded = chunks(b)
    need([c[0] for c in found] == ["fmt ", "data"] and not unpadded, "alert layout")
    tag, channels, rate, byte_rate, align, bits = struct.unpack_from("<HHIIHH", b, found[0][2])
    need(
        tag == 1
        and channels == 1
        and bits in (8, 16)
        and align == bits // 8
        and byte_rate == rate * align,
        "alert format",
    )
    secs = found[1][1] / align / rate
    need(0.2 <= secs <= 0.4, f"alert lasts {secs:.2f} s")
    print(f"Alert      {bits:2}-bit {rate:5} Hz {secs:.3f} s {len(b)} B")


def check_bitmap(name, b, width):
    need(b[:2] == b"BM" and u32(b, 2) == len(b) and u32(b, 6) == 0, "file header")
    eight = name in EIGHT_BIT_PICTURES
    bpp = 8 if eight else 24
    palette = 256 if eight else 0
    need(u32(b, 10) == 54 + 4 * palette, "pixel offset")
    need(u32(b, 14) == 40, "info header size")
    need((i32(b, 18), i32(b, 22)) == (width, 100), f"size {i32(b, 18)} x {i32(b, 22)}")
    need(u16(b, 26) == 1 and u16(b, 28) == bpp and u32(b, 30) == 0, "planes, depth, compression")
    stride = (width * bpp // 8 + 3) & ~3
    need(u32(b, 34) in (0, stride * 100), "image size")
    need(u32(b, 46) in ((0, 256) if eight else (0,)), "colours used")
    need(len(b) == 54 + 4 * palette + stride * 100, f"file length {len(b)}")
    print(f"{name:16} {width:3} x 100 {bpp:2}-bit {len(b)} B")


def check_icon(resources):
    with open(os.path.join(resources, "icon", "MAINICON.ico"), "rb") as f:
        b = f.read()
    need(struct.unpack_from("<HHH", b, 0) == (0, 1, 1), "ICONDIR")
    w, h, colours, reserved, planes, bpp, size, offset = struct.unpack_from("<BBBBHHII", b, 6)
    need(
        (w, h, colours, reserved, bpp, size, offset) == (32, 32, 0, 0, 8, 2216, 22), "ICONDIRENTRY"
    )
    need(planes in (0, 1), "entry planes")
    need(len(b) == 22 + 2216, f"icon length {len(b)}")
    need(
        u32(b, 22) == 40
        and (i32(b, 26), i32(b, 30)) == (32, 64)
        and u16(b, 34) == 1
        and u16(b, 36) == 8
        and u32(b, 38) == 0,
        "icon BITMAPINFOHEADER",
    )
    mask = b[22 + 40 + 1024 + 1024 :]
    need(
        len(mask) == 128 and 0 < sum(bin(v).count("1") for v in mask) < 1024,
        "AND mask neither empty nor full",
    )
    print(f"MAINICON   32 x 32 8-bit {len(b)} B")


def main():
    resources = sys.argv[1]
    catalogue = None
    if len(sys.argv) > 2:
        with open(sys.argv[2]) as f:
            catalogue = [line.split("\t")[0] for line in f if line.strip()]
    check_clips(resources, catalogue)
    check_alert(resources)
    files = sorted(os.listdir(os.path.join(resources, "bitmap")))
    need(files == sorted(f"{n}.bmp" for n in PICTURES), f"bitmap files: {files}")
    for name, width in PICTURES.items():
        with open(os.path.join(resources, "bitmap", f"{name}.bmp"), "rb") as f:
            try:
                check_bitmap(name, f.read(), width)
            except Broken as e:
                sys.exit(f"{name}.bmp: {e}")
    check_icon(resources)
    print("all resources verified")


if __name__ == "__main__":
    try:
        main()
    except Broken as e:
        sys.exit(f"broken: {e}")
