"""Writes the cast portraits to resources/bitmap/<Picture>.bmp and the tray icon to
resources/icon/MAINICON.ico, with our own writers so that every header field is chosen here.
Usage: make_pictures.py RESOURCES_DIR [CONTACT_SHEET.png]
"""

import os
import struct
import sys

from PIL import Image, ImageDraw

from portraits import PORTRAITS, spline

EIGHT_BIT = {"ImageMrTuppence"}  # one picture with a colour table: the loader reads both depths
PELS_PER_METRE = 2835  # 72 dpi


def palette_image(img, colours=256):
    """img reduced to a fixed palette without dithering: repeatable, and clean on flat cartoon
    art."""
    q = img.quantize(colors=colours, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    pal = q.getpalette()[: 3 * colours]
    pal += [0] * (3 * colours - len(pal))
    return q, [tuple(pal[i : i + 3]) for i in range(0, 3 * colours, 3)]


def bmp_rows(width, height, row_bytes):
    """Bottom-up rows, each padded to four bytes."""
    stride = (len(row_bytes(0)) + 3) & ~3
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = row_bytes(y)
        out += row + bytes(stride - len(row))
    return bytes(out), stride


def info_header(width, height, bits, image_size, colours_used):
    return struct.pack(
        "<IiiHHIIiiII",
        40,
        width,
        height,
        1,
        bits,
        0,
        image_size,
        PELS_PER_METRE,
        PELS_PER_METRE,
        colours_used,
        0,
    )


def bmp(img, eight_bit):
    w, h = img.size
    if eight_bit:
        q, pal = palette_image(img)
        px = q.tobytes()
        pixels, stride = bmp_rows(w, h, lambda y: px[y * w : (y + 1) * w])
        table = b"".join(bytes((b, g, r, 0)) for r, g, b in pal)
        info = info_header(w, h, 8, len(pixels), 256)
    else:
        px = img.convert("RGB").tobytes()

        # BMP stores blue, green, red.
        def row(y):
            r = bytearray(px[y * w * 3 : (y + 1) * w * 3])
            r[0::3], r[2::3] = r[2::3], r[0::3]
            return bytes(r)

        pixels, stride = bmp_rows(w, h, row)
        table = b""
        info = info_header(w, h, 24, len(pixels), 0)
    offset = 14 + len(info) + len(table)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return head + info + table + pixels


def draw_icon():
    """A yellow speech bubble with a singing face and two sound waves: bold enough for 22 px."""
    n = 32 * 8
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    k = n / 32
    ink = (40, 28, 24, 255)

    def pts(ps):
        return [(x * k, y * k) for x, y in ps]

    bubble = spline(
        [
            (1.5, 12),
            (3.2, 5),
            (10.5, 1.8),
            (18.5, 3.4),
            (22.2, 10),
            (20.8, 17.4),
            (14.5, 21.6),
            (9, 21.4),
        ],
        steps=16,
    )
    centre = (11.8, 11.6)
    tail = [(6.5, 19.2), (2.2, 29.6), (12.5, 21)]
    yellow = (255, 206, 40, 255)
    d.polygon(pts(tail), fill=ink)
    d.polygon(pts(bubble), fill=ink)
    inner = [
        (centre[0] + (x - centre[0]) * 0.84, centre[1] + (y - centre[1]) * 0.84) for x, y in bubble
    ]
    d.polygon(pts([(7.2, 19.6), (3.9, 26.4), (11.4, 20.4)]), fill=yellow)
    d.polygon(pts(inner), fill=yellow)
    # Eyes, and a mouth open in song.
    for ex in (8.6, 15):
        d.ellipse(pts([(ex - 1.5, 6.6), (ex + 1.5, 10.6)]), fill=ink)
    d.chord(pts([(7.2, 9.6), (16.4, 18.4)]), 0, 180, fill=ink)
    d.chord(pts([(9.4, 14.6), (14.2, 17.6)]), 180, 360, fill=(235, 90, 90, 255))
    # Sound waves to the right.
    for r in (4.6, 8.2):
        box = pts([(22.4 - r, 11.5 - r), (22.4 + r, 11.5 + r)])
        d.arc(box, -48, 48, fill=(40, 120, 220, 255), width=round(2.1 * k))
    return img.resize((32, 32), Image.LANCZOS)


def ico(img):
    """One 32 x 32 8-bit image: BITMAPINFOHEADER (height doubled for the mask), 256 colours, XOR
    pixels and a 1-bit AND mask: the plainest icon layout, which every icon reader takes."""
    rgba = img.convert("RGBA")
    opaque = [a >= 128 for a in rgba.getchannel("A").tobytes()]
    rgb = Image.new("RGB", rgba.size)
    rgb.paste(
        rgba.convert("RGB"), mask=rgba.getchannel("A").point(lambda a: 255 if a >= 128 else 0)
    )
    q, pal = palette_image(rgb, 255)
    # Index 0 is black: what transparent pixels hold so that the screen shows through unchanged.
    pal = [(0, 0, 0)] + pal
    idx = [i + 1 if o else 0 for i, o in zip(q.tobytes(), opaque)]
    xor = bytearray()
    mask = bytearray()
    for y in range(31, -1, -1):
        xor += bytes(idx[y * 32 : (y + 1) * 32])
        bits = 0
        for x in range(32):
            bits = (bits << 1) | (0 if opaque[y * 32 + x] else 1)
        mask += struct.pack(">I", bits)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in pal)
    image = struct.pack("<IiiHHII", 40, 32, 64, 1, 8, 0, len(xor) + len(mask)) + struct.pack(
        "<iiII", 0, 0, 0, 0
    )
    image += table + bytes(xor) + bytes(mask)
    assert len(image) == 2216
    head = struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", 32, 32, 0, 0, 1, 8, len(image), 22
    )
    return head + image


def contact_sheet(resources, path):
    """The written pictures side by side at three times their size, and the icon at 1x, 2x and 4x
    on a dark and a light tray."""
    pictures = {
        n: Image.open(os.path.join(resources, "bitmap", f"{n}.bmp")).convert("RGB")
        for n in PORTRAITS
    }
    icon = Image.open(os.path.join(resources, "icon", "MAINICON.ico")).convert("RGBA")
    zoom = 3
    cell = 100 * zoom + 10
    sheet = Image.new("RGB", (cell * 6 + 10, cell * 2 + 150), (0, 0, 0))
    for i, (name, img) in enumerate(pictures.items()):
        big = img.resize((img.width * zoom, img.height * zoom), Image.NEAREST)
        sheet.paste(big, (10 + (i % 6) * cell, 10 + (i // 6) * cell))
    x = 10
    for z, bg in ((1, (60, 60, 60)), (2, (60, 60, 60)), (4, (60, 60, 60)), (4, (230, 230, 230))):
        tile = Image.new("RGBA", (32 * z, 32 * z), bg + (255,))
        tile.alpha_composite(icon.resize((32 * z, 32 * z), Image.NEAREST))
        sheet.paste(tile.convert("RGB"), (x, 2 * cell + 10))
        x += 32 * z + 20
    sheet.save(path)


def main():
    resources = sys.argv[1]
    os.makedirs(os.path.join(resources, "bitmap"), exist_ok=True)
    os.makedirs(os.path.join(resources, "icon"), exist_ok=True)
    for name, draw in PORTRAITS.items():
        img = draw()
        with open(os.path.join(resources, "bitmap", f"{name}.bmp"), "wb") as f:
            f.write(bmp(img, name in EIGHT_BIT))
    icon = draw_icon()
    with open(os.path.join(resources, "icon", "MAINICON.ico"), "wb") as f:
        f.write(ico(icon))
    if len(sys.argv) > 2:
        contact_sheet(resources, sys.argv[2])


if __name__ == "__main__":
    main()
