"""Writes the cast portraits to resources/bitmap/<Picture>.bmp and the tray icon to
resources/icon/MAINICON.ico, with our own writers so that every header field is chosen here; with
--icons, the desktop's icons as well: <N>x<N>.png at every size of ICON_SIZES and scalable.svg.
Usage: make_pictures.py RESOURCES_DIR [--icons DIR] [CONTACT_SHEET.png]
"""

import math
import os
import struct
import sys

from PIL import Image, ImageDraw

import options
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


# The icon's design, in units of a 32-pixel icon: a yellow speech bubble with a singing face and
# two sound waves, bold enough for 16 px.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ICON_SUPERSAMPLE = 8
INK = (40, 28, 24)
YELLOW = (255, 206, 40)
MOUTH = (235, 90, 90)
WAVE = (40, 120, 220)
BUBBLE = spline(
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
BUBBLE_CENTRE = (11.8, 11.6)
TAIL = [(6.5, 19.2), (2.2, 29.6), (12.5, 21)]
TAIL_INSIDE = [(7.2, 19.6), (3.9, 26.4), (11.4, 20.4)]
EYE_X = (8.6, 15)
EYE_TOP, EYE_BOTTOM, EYE_HALF_WIDTH = 6.6, 10.6, 1.5
WAVE_CENTRE, WAVE_RADII, WAVE_WIDTH, WAVE_SWEEP = (22.4, 11.5), (4.6, 8.2), 2.1, 48


def icon_shapes(size):
    """The design as shapes in icon units, fitted to `size` pixels: below 32 px the eyes and the
    waves sit on whole pixels and the outline is a pixel thick, so that they stay sharp instead
    of turning to grey."""
    grid = 32 / size
    small = size < 32

    def snap(v):
        return round(v / grid) * grid if small else v

    # The bubble's radius is about 10 units: the yellow inside it leaves a ring of `grid` at least.
    outline = min(0.84, 1 - grid / 10) if small else 0.84
    inner = [
        (
            BUBBLE_CENTRE[0] + (x - BUBBLE_CENTRE[0]) * outline,
            BUBBLE_CENTRE[1] + (y - BUBBLE_CENTRE[1]) * outline,
        )
        for x, y in BUBBLE
    ]
    shapes = [
        ("polygon", TAIL, INK),
        ("polygon", BUBBLE, INK),
        ("polygon", TAIL_INSIDE, YELLOW),
        ("polygon", inner, YELLOW),
    ]
    for ex in EYE_X:
        left, right = snap(ex - EYE_HALF_WIDTH), snap(ex + EYE_HALF_WIDTH)
        right = max(right, left + grid)
        shapes.append(("ellipse", (left, snap(EYE_TOP), right, snap(EYE_BOTTOM)), INK))
    # A mouth open in song.
    shapes.append(("chord", (7.2, 9.6, 16.4, 18.4), 0, 180, INK))
    shapes.append(("chord", (9.4, 14.6, 14.2, 17.6), 180, 360, MOUTH))
    cx, cy = WAVE_CENTRE
    radii, width = WAVE_RADII, WAVE_WIDTH
    if small:
        # Whole pixels for each wave and for the gap between them, which must not close up.
        width = max(1, round(WAVE_WIDTH / grid)) * grid
        gap = max(1, round((WAVE_RADII[1] - WAVE_RADII[0] - WAVE_WIDTH) / grid)) * grid
        first = snap(cx + WAVE_RADII[0]) - cx
        radii = (first, first + gap + width)
    for r in radii:
        shapes.append(
            ("arc", (cx - r, cy - r, cx + r, cy + r), -WAVE_SWEEP, WAVE_SWEEP, width, WAVE)
        )
    return shapes


def draw_icon(size=32):
    """The icon drawn for `size` pixels: at eight times that size, then reduced."""
    n = size * ICON_SUPERSAMPLE
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    k = n / 32

    def box(b):
        return [b[0] * k, b[1] * k, b[2] * k, b[3] * k]

    for kind, *args in icon_shapes(size):
        if kind == "polygon":
            d.polygon([(x * k, y * k) for x, y in args[0]], fill=args[1] + (255,))
        elif kind == "ellipse":
            d.ellipse(box(args[0]), fill=args[1] + (255,))
        elif kind == "chord":
            d.chord(box(args[0]), args[1], args[2], fill=args[3] + (255,))
        else:
            d.arc(box(args[0]), args[1], args[2], fill=args[4] + (255,), width=round(args[3] * k))
    # A box filter's edges do not ring, which shows at small sizes; Lanczos keeps large ones sharp.
    if size < 32:
        return img.reduce(ICON_SUPERSAMPLE)
    return img.resize((size, size), Image.LANCZOS)


def icon_svg():
    """The same design as a scalable picture, with the shapes of the 32-pixel icon."""

    def num(v):
        return f"{v:.3f}".rstrip("0").rstrip(".")

    def colour(c):
        return "#%02x%02x%02x" % c

    def point(cx, cy, rx, ry, degrees):
        a = math.radians(degrees)
        return f"{num(cx + rx * math.cos(a))},{num(cy + ry * math.sin(a))}"

    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">']
    for kind, *args in icon_shapes(32):
        if kind == "polygon":
            pts = " ".join(f"{num(x)},{num(y)}" for x, y in args[0])
            out.append(f'<polygon points="{pts}" fill="{colour(args[1])}"/>')
            continue
        x0, y0, x1, y1 = args[0]
        cx, cy, rx, ry = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
        if kind == "ellipse":
            out.append(
                f'<ellipse cx="{num(cx)}" cy="{num(cy)}" rx="{num(rx)}" ry="{num(ry)}" '
                f'fill="{colour(args[1])}"/>'
            )
        elif kind == "chord":
            start, end, fill = args[1:]
            out.append(
                f'<path d="M{point(cx, cy, rx, ry, start)} A{num(rx)},{num(ry)} 0 0 1 '
                f'{point(cx, cy, rx, ry, end)} Z" fill="{colour(fill)}"/>'
            )
        else:
            # The arc's stroke lies inside its box, as the pictures draw it.
            start, end, width, stroke = args[1:]
            rx, ry = rx - width / 2, ry - width / 2
            out.append(
                f'<path d="M{point(cx, cy, rx, ry, start)} A{num(rx)},{num(ry)} 0 0 1 '
                f'{point(cx, cy, rx, ry, end)}" fill="none" stroke="{colour(stroke)}" '
                f'stroke-width="{num(width)}"/>'
            )
    out.append("</svg>")
    return "\n".join(out) + "\n"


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
    args = sys.argv[1:]
    icons = options.take(args, "--icons")
    resources = args[0]
    os.makedirs(os.path.join(resources, "bitmap"), exist_ok=True)
    os.makedirs(os.path.join(resources, "icon"), exist_ok=True)
    for name, draw in PORTRAITS.items():
        img = draw()
        with open(os.path.join(resources, "bitmap", f"{name}.bmp"), "wb") as f:
            f.write(bmp(img, name in EIGHT_BIT))
    with open(os.path.join(resources, "icon", "MAINICON.ico"), "wb") as f:
        f.write(ico(draw_icon(32)))
    if icons:
        os.makedirs(icons, exist_ok=True)
        for size in ICON_SIZES:
            draw_icon(size).save(os.path.join(icons, f"{size}x{size}.png"))
        with open(os.path.join(icons, "scalable.svg"), "w") as f:
            f.write(icon_svg())
    if len(args) > 1:
        contact_sheet(resources, args[1])


if __name__ == "__main__":
    main()
