"""Cartoon portraits of the cast, drawn with PIL at four times their size and then reduced, so that
edges are smooth at 100 pixels. Coordinates are in output pixels; (cx, 100) is the bottom middle.
"""

import math

from PIL import Image, ImageDraw, ImageFont

SCALE = 4
INK = (42, 30, 28)
FONT = "DejaVuSans-Bold.ttf"  # from fonts-dejavu-core, found in the system font folders


def shade(c, f):
    """c darker (f < 1) or lighter (f > 1)."""
    if f <= 1:
        return tuple(round(v * f) for v in c[:3])
    return tuple(round(v + (255 - v) * (f - 1)) for v in c[:3])


def spline(points, closed=True, steps=12):
    """Catmull-Rom curve through the points: organic outlines from a few control points."""
    pts = list(points)
    n = len(pts)
    out = []
    last = n if closed else n - 1
    for i in range(last):
        p0 = pts[(i - 1) % n] if closed or i > 0 else pts[0]
        p1, p2 = pts[i], pts[(i + 1) % n]
        p3 = pts[(i + 2) % n] if closed or i + 2 < n else pts[-1]
        for k in range(steps):
            t = k / steps
            t2, t3 = t * t, t * t * t
            out.append(
                tuple(
                    0.5
                    * (
                        2 * p1[j]
                        + (-p0[j] + p2[j]) * t
                        + (2 * p0[j] - 5 * p1[j] + 4 * p2[j] - p3[j]) * t2
                        + (-p0[j] + 3 * p1[j] - 3 * p2[j] + p3[j]) * t3
                    )
                    for j in (0, 1)
                )
            )
    if not closed:
        out.append(pts[-1])
    return out


class Pic:
    def __init__(self, width, height=100):
        self.w, self.h = width, height
        self.cx = width / 2
        self.img = Image.new("RGB", (width * SCALE, height * SCALE))
        self.d = ImageDraw.Draw(self.img, "RGBA")

    def _p(self, pts):
        return [(x * SCALE, y * SCALE) for x, y in pts]

    def _box(self, cx, cy, rx, ry):
        return [(cx - rx) * SCALE, (cy - ry) * SCALE, (cx + rx) * SCALE, (cy + ry) * SCALE]

    def _w(self, width):
        return max(1, round(width * SCALE))

    def gradient(self, top, bottom, glow=None):
        h = self.h * SCALE
        for y in range(h):
            t = y / (h - 1)
            c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
            self.d.line([(0, y), (self.w * SCALE, y)], fill=c)
        if glow:  # a soft light behind the head
            for i in range(30, 0, -1):
                r = 14 + i * 1.4
                self.d.ellipse(self._box(self.cx, 44, r, r), fill=glow + (6,))

    def ellipse(self, cx, cy, rx, ry, fill=None, outline=INK, width=1.1):
        self.d.ellipse(
            self._box(cx, cy, rx, ry),
            fill=fill,
            outline=outline,
            width=self._w(width) if outline else 0,
        )

    def poly(self, pts, fill=None, outline=INK, width=1.1):
        pts = self._p(pts)
        self.d.polygon(pts, fill=fill)
        if outline:
            self.d.line(pts + [pts[0]], fill=outline, width=self._w(width), joint="curve")

    def blob(self, pts, fill=None, outline=INK, width=1.1):
        self.poly(spline(pts), fill, outline, width)

    def line(self, pts, fill=INK, width=1.1, smooth=False):
        pts = spline(pts, closed=False) if smooth else pts
        self.d.line(self._p(pts), fill=fill, width=self._w(width), joint="curve")
        for x, y in (pts[0], pts[-1]):  # round caps
            r = width / 2
            self.d.ellipse(self._box(x, y, r, r), fill=fill)

    def arc(self, cx, cy, rx, ry, start, end, fill=INK, width=1.1):
        pts = [
            (cx + rx * math.cos(math.radians(a)), cy + ry * math.sin(math.radians(a)))
            for a in [start + (end - start) * k / 24 for k in range(25)]
        ]
        self.line(pts, fill, width)

    def rrect(self, x0, y0, x1, y1, r, fill=None, outline=INK, width=1.1):
        self.d.rounded_rectangle(
            [x0 * SCALE, y0 * SCALE, x1 * SCALE, y1 * SCALE],
            r * SCALE,
            fill=fill,
            outline=outline,
            width=self._w(width) if outline else 0,
        )

    def text(self, cx, cy, s, size, fill, font=FONT):
        f = ImageFont.truetype(font, round(size * SCALE))
        self.d.text((cx * SCALE, cy * SCALE), s, font=f, fill=fill, anchor="mm")

    def finish(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)


# --- parts shared by the cast -------------------------------------------------------------------


def shoulders(p, colour, top=80, spread=46, outline=INK):
    cx = p.cx
    p.blob(
        [
            (cx - spread, 104),
            (cx - spread + 3, top + 10),
            (cx - 16, top),
            (cx + 16, top),
            (cx + spread - 3, top + 10),
            (cx + spread, 104),
        ],
        colour,
        outline,
    )


def neck(p, skin, top=60, bottom=84, half=7.5):
    cx = p.cx
    p.poly(
        [(cx - half, top), (cx + half, top), (cx + half + 1, bottom), (cx - half - 1, bottom)],
        skin,
        INK,
    )
    p.ellipse(cx, top + 6, half, 4, shade(skin, 0.85), None)


def ears(p, skin, cy=47, dx=21, rx=4.2, ry=6):
    for s in (-1, 1):
        p.ellipse(p.cx + s * dx, cy, rx, ry, skin)
        p.arc(
            p.cx + s * dx,
            cy,
            rx * 0.5,
            ry * 0.55,
            90 - s * 90 - 70,
            90 - s * 90 + 70,
            shade(skin, 0.7),
            0.8,
        )


def eyes(p, skin, cy=46, dx=8.5, iris=(70, 110, 60), look=0.0, lid=0.0, size=1.0, lashes=False):
    """lid: 0 open, up to 1 heavy-lidded, the lid in the skin's colour."""
    for s in (-1, 1):
        x = p.cx + s * dx
        p.ellipse(x, cy, 4.1 * size, 3.6 * size, (250, 250, 246), INK, 0.9)
        p.ellipse(x + look, cy + 0.3, 2.3 * size, 2.4 * size, iris, None)
        p.ellipse(x + look, cy + 0.3, 1.15 * size, 1.2 * size, (20, 16, 16), None)
        p.ellipse(x + look - 0.8, cy - 0.6, 0.6 * size, 0.6 * size, (255, 255, 255), None)
        if lid:
            top = cy - 3.8 * size + lid * 4.0 * size
            p.poly(
                [
                    (x - 4.5 * size, cy - 4.5 * size),
                    (x + 4.5 * size, cy - 4.5 * size),
                    (x + 4.5 * size, top),
                    (x - 4.5 * size, top),
                ],
                skin,
                None,
            )
            p.line([(x - 4.2 * size, top + 0.3), (x + 4.2 * size, top + 0.3)], INK, 0.9)
        if lashes:
            for k in (-1, 0, 1):
                bx = x + s * (2.2 + k * 1.2)
                p.line([(bx, cy - 3.2), (bx + s * 1.0, cy - 4.6)], INK, 0.7)


def brows(p, cy=39.5, dx=8.5, colour=INK, width=1.6, tilt=0.0, lift=(0.0, 0.0), bushy=False):
    for i, s in enumerate((-1, 1)):
        x = p.cx + s * dx
        y = cy - lift[i]
        # tilt > 0 lowers the inner ends: stern; below 0 raises them: mild or worried.
        pts = [(x - s * 4.2, y + 0.2 + tilt), (x, y - 0.8), (x + s * 4.2, y + 1.1 - 0.4 * tilt)]
        if bushy:
            p.blob(
                [
                    (pts[0][0], pts[0][1] + 1),
                    (x, y - 2.2),
                    (pts[2][0], pts[2][1] - 0.8),
                    (pts[2][0] - s * 0.6, pts[2][1] + 1.4),
                    (x, y + 1.2),
                ],
                colour,
                shade(colour, 0.6),
                0.6,
            )
        else:
            p.line(pts, colour, width, smooth=True)


def nose(p, skin, cy=53, w=3.2, h=5.5, style="round"):
    cx = p.cx
    if style == "round":
        p.ellipse(cx, cy, w, w * 0.85, shade(skin, 0.92), shade(skin, 0.55), 0.9)
        p.ellipse(cx - 0.9, cy - 0.9, w * 0.3, w * 0.25, shade(skin, 1.25), None)
    elif style == "pointed":
        p.line(
            [(cx + 0.3, cy - h), (cx + w, cy + 1.2), (cx - 0.8, cy + 1.8)], shade(skin, 0.5), 0.9
        )
    else:  # a simple hook
        p.line(
            [(cx - w * 0.6, cy + 1.4), (cx, cy + 2.0), (cx + w * 0.6, cy + 1.4)],
            shade(skin, 0.5),
            0.9,
            smooth=True,
        )
        p.line([(cx + 0.4, cy - h * 0.6), (cx + w * 0.45, cy + 0.6)], shade(skin, 0.62), 0.8)


def smile(p, cy=61, w=7, depth=3.2, open_=False, teeth=True, colour=(150, 40, 45)):
    cx = p.cx
    if open_:
        pts = [(cx - w, cy - 0.6), (cx + w, cy - 0.6)] + [
            (cx + w * math.cos(math.radians(a)), cy - 0.6 + depth * 1.5 * math.sin(math.radians(a)))
            for a in range(10, 180, 10)
        ]
        p.poly(pts, colour, INK, 0.9)
        if teeth:
            p.poly(
                [
                    (cx - w * 0.8, cy - 0.4),
                    (cx + w * 0.8, cy - 0.4),
                    (cx + w * 0.65, cy + 1.0),
                    (cx - w * 0.65, cy + 1.0),
                ],
                (250, 250, 245),
                None,
            )
        p.ellipse(cx, cy + depth * 1.1, w * 0.45, depth * 0.35, (215, 90, 95), None)
    else:
        p.arc(cx, cy - depth, w, depth, 20, 160, INK, 1.1)


def cheeks(p, cy=55, dx=13, colour=(235, 110, 110), alpha=70, r=3.6):
    for s in (-1, 1):
        p.ellipse(p.cx + s * dx, cy, r, r * 0.7, colour + (alpha,), None)


def head(p, skin, cy=45, rx=20, ry=24, jaw=0.0):
    """An egg: wider at the cheekbones, jaw from 0 (round) to 1 (square)."""
    cx = p.cx
    pts = [
        (cx, cy - ry),
        (cx + rx * 0.78, cy - ry * 0.72),
        (cx + rx, cy - ry * 0.05),
        (cx + rx * (0.86 + 0.1 * jaw), cy + ry * 0.58),
        (cx + rx * (0.45 + 0.25 * jaw), cy + ry * 0.93),
        (cx, cy + ry),
        (cx - rx * (0.45 + 0.25 * jaw), cy + ry * 0.93),
        (cx - rx * (0.86 + 0.1 * jaw), cy + ry * 0.58),
        (cx - rx, cy - ry * 0.05),
        (cx - rx * 0.78, cy - ry * 0.72),
    ]
    p.blob(pts, skin)


# --- the cast -----------------------------------------------------------------------------------


def rumbold():
    p = Pic(100)
    p.gradient((214, 96, 58), (120, 40, 30), glow=(255, 210, 150))
    skin = (241, 176, 140)
    cx = p.cx
    shoulders(p, (122, 88, 56), top=79, spread=50)  # tweed jacket
    p.poly(
        [(cx - 13, 80), (cx + 13, 80), (cx + 8, 104), (cx - 8, 104)], (196, 160, 90)
    )  # waistcoat
    for y in (88, 95):
        p.ellipse(cx, y, 1.2, 1.2, (230, 210, 150), INK, 0.6)
    neck(p, skin, top=64, bottom=82, half=11)
    p.poly([(cx - 12, 80), (cx + 12, 80), (cx + 8, 86), (cx - 8, 86)], (248, 248, 240))  # collar
    # A red bow tie.
    p.poly(
        [
            (cx, 82.5),
            (cx - 8, 78.5),
            (cx - 8, 87),
        ],
        (200, 30, 40),
    )
    p.poly([(cx, 82.5), (cx + 8, 78.5), (cx + 8, 87)], (200, 30, 40))
    p.ellipse(cx, 82.5, 2, 2, (170, 20, 30))
    ears(p, skin, cy=48, dx=25, rx=4.5, ry=6)
    head(p, skin, cy=47, rx=25, ry=25, jaw=0.2)
    p.arc(cx, 66, 10, 3, 25, 155, shade(skin, 0.72), 0.9)  # a second chin
    # Bald on top with ginger tufts over the ears.
    for s in (-1, 1):
        p.blob(
            [
                (cx + s * 19, 33),
                (cx + s * 25, 36),
                (cx + s * 27, 44),
                (cx + s * 23, 44),
                (cx + s * 20, 39),
            ],
            (190, 95, 45),
        )
    p.ellipse(cx - 8, 28, 6, 2.5, shade(skin, 1.35) + (200,), None)  # shine
    eyes(p, skin, cy=45, dx=9, iris=(80, 120, 170), size=0.9)
    p.arc(cx - 9, 48.5, 4, 1.6, 20, 160, shade(skin, 0.7), 0.7)  # merry crinkles
    p.arc(cx + 9, 48.5, 4, 1.6, 20, 160, shade(skin, 0.7), 0.7)
    brows(p, cy=39, dx=9, colour=(160, 80, 40), width=1.9, lift=(1, 1))
    cheeks(p, cy=55, dx=15, alpha=95, r=4.5)
    nose(p, skin, cy=53, w=4.4, style="round")
    smile(p, cy=61.5, w=8.5, depth=3.6, open_=True)
    # A handlebar moustache over the smile.
    m = (150, 72, 32)
    for s in (-1, 1):
        p.blob(
            [
                (cx, 56.5),
                (cx + s * 6, 56),
                (cx + s * 12, 58.5),
                (cx + s * 16, 55.5),
                (cx + s * 15.5, 58.5),
                (cx + s * 11, 61.5),
                (cx + s * 4, 60.5),
                (cx, 59.5),
            ],
            m,
            shade(m, 0.6),
            0.7,
        )
    return p.finish()


def osric():
    p = Pic(100)
    p.gradient((40, 70, 90), (16, 28, 40), glow=(150, 190, 210))
    skin = (243, 212, 190)
    cx = p.cx
    shoulders(p, (28, 28, 34), top=81, spread=46)  # tailcoat
    p.poly(
        [(cx - 12, 81), (cx + 12, 81), (cx + 6, 104), (cx - 6, 104)], (250, 250, 250)
    )  # shirt front
    for s in (-1, 1):  # lapels
        p.poly([(cx + s * 12, 81), (cx + s * 18, 84), (cx + s * 6, 104)], (50, 50, 60), INK, 0.8)
    p.ellipse(cx, 93, 0.9, 0.9, INK, None)
    p.ellipse(cx, 99, 0.9, 0.9, INK, None)
    neck(p, skin, top=64, bottom=82, half=6.5)
    p.poly([(cx - 8, 79), (cx + 8, 79), (cx + 6, 84), (cx - 6, 84)], (252, 252, 252))  # wing collar
    p.poly([(cx, 83), (cx - 6, 80), (cx - 6, 86)], (20, 20, 24), INK, 0.6)  # black bow tie
    p.poly([(cx, 83), (cx + 6, 80), (cx + 6, 86)], (20, 20, 24), INK, 0.6)
    ears(p, skin, cy=46, dx=18.5, rx=3.6, ry=5.5)
    head(p, skin, cy=44, rx=18, ry=26, jaw=0.3)
    # Slicked black hair with a sharp side parting.
    hair = (24, 22, 26)
    p.blob(
        [
            (cx - 19, 43),
            (cx - 19, 28),
            (cx - 8, 18),
            (cx + 8, 18.5),
            (cx + 18, 26),
            (cx + 19, 42),
            (cx + 16, 33),
            (cx + 4, 27.5),
            (cx - 5, 26),
            (cx - 15, 31),
        ],
        hair,
    )
    p.line([(cx - 7, 19), (cx - 9, 27)], (90, 90, 100), 0.8)
    p.arc(cx + 6, 25, 8, 3, 200, 320, (110, 110, 125), 0.7)  # shine
    eyes(p, skin, cy=45, dx=7.5, iris=(70, 80, 100), lid=0.35, size=0.9)
    brows(p, cy=39.5, dx=7.5, colour=hair, width=1.4, lift=(0.0, 1.8))  # one raised
    nose(p, skin, cy=53, w=3, h=7, style="pointed")
    p.line(
        [(cx - 5, 60.8), (cx, 61.2), (cx + 5, 60.2)], INK, 1.0, smooth=True
    )  # composed, faintly amused
    return p.finish()


def bertram():
    p = Pic(100)
    p.gradient((110, 130, 70), (50, 64, 32), glow=(230, 230, 170))
    skin = (238, 196, 172)
    cx = p.cx
    shoulders(p, (110, 92, 62), top=80, spread=47)  # tweed
    for x in range(6, 96, 5):  # herringbone hint
        p.line([(x, 90), (x + 2, 98)], (95, 78, 52) + (140,), 0.7)
    p.poly([(cx - 11, 80), (cx + 11, 80), (cx, 100)], (245, 240, 228))
    p.blob(
        [(cx - 6, 82), (cx + 6, 82), (cx + 4, 94), (cx, 97), (cx - 4, 94)], (120, 30, 50), INK, 0.8
    )  # cravat
    for y in (86, 91):
        p.ellipse(cx, y, 0.9, 0.9, (230, 200, 120), None)
    neck(p, skin, top=64, bottom=82, half=7)
    ears(p, skin, cy=48, dx=20, rx=4.6, ry=7)
    head(p, skin, cy=45, rx=19.5, ry=25, jaw=0.1)
    # White tufts around a bald crown.
    white = (244, 244, 240)
    for s in (-1, 1):
        p.blob(
            [
                (cx + s * 15, 30),
                (cx + s * 22, 31),
                (cx + s * 25, 38),
                (cx + s * 22, 44),
                (cx + s * 19, 40),
                (cx + s * 16, 35),
            ],
            white,
            (150, 150, 150),
            0.8,
        )
    p.ellipse(cx - 6, 27, 5, 2, shade(skin, 1.35) + (190,), None)
    for k in (-1, 0, 1):  # forehead lines
        p.arc(cx, 33 + k * 2.5, 8 - abs(k), 1.2, 200, 340, shade(skin, 0.75), 0.6)
    eyes(p, skin, cy=46, dx=8, iris=(100, 120, 130), lid=0.3, size=0.85)
    # A gold monocle on the right eye, chain hanging down.
    p.ellipse(cx + 8, 46, 5.2, 5.2, (255, 255, 255, 40), (200, 160, 60), 1.1)
    p.line(
        [(cx + 12.5, 49), (cx + 16, 60), (cx + 14, 72), (cx + 9, 86)],
        (200, 160, 60),
        0.6,
        smooth=True,
    )
    brows(p, cy=39, dx=8, colour=white, bushy=True)
    nose(p, skin, cy=54, w=3.8, style="round")
    # A white walrus moustache and a kind mouth.
    p.arc(cx, 61, 5, 2.2, 20, 160, INK, 1.0)
    p.blob(
        [
            (cx - 10, 60),
            (cx - 5, 56.5),
            (cx, 57.5),
            (cx + 5, 56.5),
            (cx + 10, 60),
            (cx + 5, 59.5),
            (cx, 60),
            (cx - 5, 59.5),
        ],
        white,
        (150, 150, 150),
        0.7,
    )
    for s in (-1, 1):
        p.arc(cx + s * 11, 58, 2.5, 4, 90 - s * 90 - 40, 90 - s * 90 + 40, shade(skin, 0.72), 0.6)
    return p.finish()


def hollis():
    p = Pic(100)
    p.gradient((255, 205, 90), (235, 120, 90), glow=(255, 245, 200))
    skin = (198, 134, 90)
    cx = p.cx
    hair = (120, 50, 26)
    # Curls behind the head and shoulders.
    for x, y, r in [
        (-20, 40, 9),
        (-23, 52, 8),
        (-21, 63, 7.5),
        (20, 40, 9),
        (23, 52, 8),
        (21, 63, 7.5),
        (-14, 28, 9),
        (14, 28, 9),
        (0, 23, 10),
    ]:
        p.ellipse(cx + x, y, r, r, hair, shade(hair, 0.6), 0.8)
    shoulders(p, (240, 90, 130), top=81, spread=45)  # pink blouse
    p.poly([(cx - 9, 81), (cx + 9, 81), (cx, 92)], skin, INK, 0.9)
    for s in (-1, 1):  # frilled collar
        p.blob(
            [(cx + s * 9, 80.5), (cx + s * 16, 82), (cx + s * 12, 88), (cx + s * 2, 91)],
            (255, 240, 245),
            INK,
            0.8,
        )
    neck(p, skin, top=63, bottom=83, half=6)
    ears(p, skin, cy=48, dx=17.5, rx=3.2, ry=4.8)
    for s in (-1, 1):  # gold hoop earrings
        p.ellipse(cx + s * 18, 56, 2.4, 2.6, None, (240, 190, 40), 1.0)
    head(p, skin, cy=46, rx=18, ry=21.5, jaw=0.0)
    # A curly fringe.
    for x, y, r in [
        (-12, 28, 6.5),
        (-4, 26, 6.5),
        (5, 26, 6.5),
        (13, 29, 6),
        (-17, 34, 4.5),
        (17, 35, 4.5),
    ]:
        p.ellipse(cx + x, y, r, r * 0.9, hair, shade(hair, 0.6), 0.8)
    for x, y in [(-10, 27), (-2, 25), (7, 25), (14, 28)]:
        p.arc(cx + x, y, 2.5, 2, 200, 340, shade(hair, 1.4), 0.7)
    eyes(p, skin, cy=45.5, dx=7.5, iris=(90, 60, 30), size=0.95, lashes=True)
    brows(p, cy=39, dx=7.5, colour=(80, 36, 20), width=1.2, lift=(2.2, 2.2), tilt=-0.4)
    cheeks(p, cy=53, dx=11, colour=(240, 90, 100), alpha=90, r=3.4)
    nose(p, skin, cy=51.5, w=2.6, style="hook")
    smile(p, cy=57.5, w=7, depth=3.3, open_=True, colour=(170, 40, 60))
    p.arc(cx, 56.9, 7.2, 1.2, 180, 360, (190, 50, 70), 1.2)  # lipstick
    return p.finish()


def marlowe():
    p = Pic(100)
    p.gradient((46, 52, 78), (14, 16, 28), glow=(200, 200, 150))
    for i in range(9):  # rain
        x = 6 + i * 11.3
        p.line([(x, 6 + (i * 7) % 20), (x - 2.5, 16 + (i * 7) % 20)], (150, 160, 200, 90), 0.6)
    skin = (224, 172, 126)
    cx = p.cx
    coat = (196, 170, 120)
    shoulders(p, coat, top=80, spread=48)  # trench coat
    p.poly([(cx - 10, 80), (cx + 10, 80), (cx + 5, 104), (cx - 5, 104)], (240, 236, 226))
    p.poly(
        [(cx - 2.4, 82), (cx + 2.4, 82), (cx + 3.2, 104), (cx - 3.2, 104)], (110, 30, 36), INK, 0.6
    )
    for s in (-1, 1):  # collar turned up
        p.poly(
            [
                (cx + s * 9, 70),
                (cx + s * 22, 80),
                (cx + s * 16, 92),
                (cx + s * 6, 104),
                (cx + s * 9, 83),
            ],
            shade(coat, 0.9),
            INK,
            1.0,
        )
    neck(p, skin, top=63, bottom=80, half=7)
    ears(p, skin, cy=48, dx=19.5, rx=3.8, ry=5.5)
    head(p, skin, cy=47, rx=19.5, ry=23, jaw=0.9)
    for x, y in [
        (-7, 63),
        (-3, 65),
        (2, 65.5),
        (6, 63),
        (-9, 60),
        (9, 60),
        (0, 67),
        (-5, 66.5),
        (5, 66.5),
        (-10, 57),
        (10, 57),
    ]:  # stubble
        p.ellipse(cx + x, y, 0.5, 0.5, shade(skin, 0.6) + (170,), None)
    eyes(p, skin, cy=47, dx=8, iris=(60, 90, 70), lid=0.5, look=0.8, size=0.9)  # narrowed, sidelong
    brows(p, cy=41.5, dx=8, colour=(50, 36, 28), width=1.9, tilt=0.9)
    nose(p, skin, cy=54, w=3.2, style="hook")
    p.line([(cx - 5, 61), (cx + 1, 61.3), (cx + 6, 59.5)], INK, 1.0)  # a smirk
    # A fedora, brim pulled down.
    hat = (92, 76, 62)
    p.blob(
        [
            (cx - 30, 36),
            (cx - 20, 32.5),
            (cx, 32),
            (cx + 20, 32.5),
            (cx + 30, 36),
            (cx + 20, 38.5),
            (cx, 38),
            (cx - 20, 38.5),
        ],
        shade(hat, 0.9),
    )
    p.blob(
        [
            (cx - 17, 34),
            (cx - 17, 22),
            (cx - 9, 14),
            (cx, 17),
            (cx + 9, 14),
            (cx + 17, 22),
            (cx + 17, 34),
        ],
        hat,
    )
    p.poly(
        [(cx - 17.3, 29), (cx + 17.3, 29), (cx + 17.3, 34), (cx - 17.3, 34)], (36, 30, 28), INK, 0.8
    )
    p.line([(cx - 2, 17.5), (cx, 24)], shade(hat, 0.7), 0.8)
    return p.finish()


def fenn():
    p = Pic(88)
    p.gradient((170, 190, 230), (110, 110, 170), glow=(235, 240, 255))
    skin = (246, 206, 170)
    cx = p.cx
    shoulders(p, (70, 130, 80), top=82, spread=42)  # green cardigan
    p.poly([(cx - 9, 82), (cx + 9, 82), (cx, 100)], (250, 244, 220), INK, 0.8)
    for y in (88, 94, 100):
        p.ellipse(cx + 4, y, 1.1, 1.1, (235, 220, 160), INK, 0.5)
    neck(p, skin, top=64, bottom=84, half=5.5)
    scarf = (206, 48, 56)
    # The headscarf frames the face and knots under the chin.
    p.blob(
        [
            (cx, 17),
            (cx + 19, 24),
            (cx + 24, 42),
            (cx + 21, 62),
            (cx + 12, 72),
            (cx, 74),
            (cx - 12, 72),
            (cx - 21, 62),
            (cx - 24, 42),
            (cx - 19, 24),
        ],
        scarf,
    )
    head(p, skin, cy=48, rx=16, ry=20, jaw=0.0)
    p.blob(
        [
            (cx - 17, 44),
            (cx - 15, 30),
            (cx, 26),
            (cx + 15, 30),
            (cx + 17, 44),
            (cx + 10, 35),
            (cx, 33),
            (cx - 10, 35),
        ],
        scarf,
    )  # scarf edge over the forehead
    p.blob(
        [(cx - 10, 35.5), (cx - 4, 33), (cx + 2, 33.5), (cx + 8, 35), (cx + 2, 37), (cx - 5, 37.5)],
        (150, 90, 50),
        shade((150, 90, 50), 0.6),
        0.6,
    )  # a peek of hair
    for x, y in [
        (-14, 28),
        (-6, 22),
        (4, 21),
        (13, 26),
        (-20, 40),
        (19, 40),
        (-20, 55),
        (20, 55),
        (-14, 66),
        (14, 66),
        (0, 29),
        (8, 30),
        (-8, 30),
    ]:
        p.ellipse(cx + x, y, 1.5, 1.5, (255, 240, 240), None)  # polka dots
    p.blob(
        [(cx - 5, 70), (cx + 5, 70), (cx + 6, 76), (cx, 78), (cx - 6, 76)], shade(scarf, 0.85)
    )  # knot
    p.blob([(cx - 2, 76), (cx - 9, 86), (cx - 4, 88), (cx + 1, 78)], scarf)
    p.blob([(cx + 2, 76), (cx + 10, 85), (cx + 5, 88), (cx - 1, 78)], scarf)
    eyes(p, skin, cy=48, dx=6.8, iris=(60, 110, 150), size=0.85, lashes=True)
    brows(p, cy=42.5, dx=6.8, colour=(130, 80, 45), width=1.0)
    cheeks(p, cy=55, dx=9.5, colour=(240, 120, 120), alpha=80, r=3)
    for x, y in [(-9, 52.5), (-7.5, 54), (7.5, 52.5), (9, 54)]:
        p.ellipse(cx + x, y, 0.4, 0.4, (180, 110, 80), None)  # freckles
    nose(p, skin, cy=54, w=2.2, style="hook")
    smile(p, cy=61, w=5, depth=2.4)
    return p.finish()


def ansel():
    p = Pic(77)
    p.gradient((50, 160, 150), (20, 80, 80), glow=(190, 250, 230))
    skin = (141, 85, 50)
    cx = p.cx
    shoulders(p, (232, 126, 40), top=80, spread=38)  # orange shirt
    p.poly([(cx - 8, 80), (cx + 8, 80), (cx, 89)], skin, INK, 0.8)
    for s in (-1, 1):
        p.poly([(cx + s * 8, 79), (cx + s * 14, 82), (cx + s * 3, 88)], (250, 160, 80), INK, 0.8)
    neck(p, skin, top=63, bottom=82, half=6)
    # The camera strap round the neck and the camera on the chest.
    p.line([(cx - 11, 78), (cx - 12, 88), (cx - 9, 93)], (30, 30, 34), 2.0, smooth=True)
    p.line([(cx + 11, 78), (cx + 12, 88), (cx + 9, 93)], (30, 30, 34), 2.0, smooth=True)
    p.rrect(cx - 13, 89, cx + 13, 104, 2, (44, 44, 50))
    p.rrect(cx - 10, 87, cx - 3, 90, 1, (60, 60, 66), INK, 0.7)
    p.ellipse(cx + 1, 97, 6.3, 6.3, (70, 70, 80))
    p.ellipse(cx + 1, 97, 4, 4, (30, 50, 90), INK, 0.6)
    p.ellipse(cx - 0.5, 95.5, 1.2, 1.2, (200, 220, 255), None)
    p.ellipse(cx + 9, 92.5, 1.3, 1.3, (230, 60, 50), None)
    ears(p, skin, cy=47, dx=16, rx=3.3, ry=5.2)
    head(p, skin, cy=45, rx=15.5, ry=22, jaw=0.3)
    # Short black hair and a red beret at an angle.
    hair = (26, 20, 20)
    p.blob(
        [
            (cx - 16, 42),
            (cx - 16, 30),
            (cx - 8, 24),
            (cx + 8, 24),
            (cx + 16, 30),
            (cx + 16, 42),
            (cx + 12, 33),
            (cx - 12, 33),
        ],
        hair,
    )
    beret = (190, 30, 50)
    p.blob(
        [
            (cx - 19, 30),
            (cx - 12, 20),
            (cx + 3, 16),
            (cx + 18, 20),
            (cx + 21, 27),
            (cx + 14, 30),
            (cx, 30.5),
        ],
        beret,
    )
    p.line([(cx + 2, 16.5), (cx + 3, 13.5)], INK, 1.3)
    eyes(p, skin, cy=45, dx=6.5, iris=(60, 36, 20), size=0.85)
    brows(p, cy=39.5, dx=6.5, colour=hair, width=1.5, lift=(1.5, 1.5))  # keen
    nose(p, skin, cy=52, w=3, style="round")
    smile(p, cy=58.5, w=6, depth=2.8, open_=True, colour=(110, 30, 30))
    p.blob(
        [(cx - 2.5, 63), (cx + 2.5, 63), (cx + 1.8, 66.5), (cx, 67.3), (cx - 1.8, 66.5)], hair
    )  # goatee
    return p.finish()


def orrin():
    p = Pic(100)
    dark, light = (52, 40, 36), (86, 70, 60)
    p.gradient(dark, dark)
    for i in range(0, 10):  # a chessboard behind him
        for j in range(0, 10):
            if (i + j) % 2:
                p.poly(
                    [
                        (i * 10, j * 10),
                        (i * 10 + 10, j * 10),
                        (i * 10 + 10, j * 10 + 10),
                        (i * 10, j * 10 + 10),
                    ],
                    light,
                    None,
                )
    p.ellipse(p.cx, 46, 40, 40, (200, 170, 120, 40), None)
    skin = (209, 160, 115)
    cx = p.cx
    card = (128, 34, 48)  # maroon cardigan
    shoulders(p, card, top=81, spread=46)
    p.poly(
        [(cx - 12, 81), (cx + 12, 81), (cx + 3, 104), (cx - 3, 104)], (200, 210, 230), INK, 0.8
    )  # shirt
    p.poly(
        [(cx - 2.5, 83), (cx + 2.5, 83), (cx + 3, 104), (cx - 3, 104)], (40, 60, 110), INK, 0.6
    )  # tie
    for s in (-1, 1):
        p.line([(cx + s * 12, 81), (cx + s * 4, 104)], shade(card, 0.7), 1.4)
        for y in (90, 98):
            p.ellipse(
                cx + s * (8.5 - (y - 81) * 0.3) - s * 1.5, y, 1.3, 1.3, (220, 200, 150), INK, 0.5
            )
    for x in range(8, 96, 4):  # cable knit
        p.line([(x, 86), (x + 1, 90), (x, 94)], shade(card, 0.8), 0.6)
    neck(p, skin, top=64, bottom=82, half=7)
    ears(p, skin, cy=47, dx=19.5, rx=3.8, ry=5.8)
    head(p, skin, cy=46, rx=19, ry=23, jaw=0.6)
    # Short greying hair, receding, and a neat grey beard.
    grey = (140, 136, 132)
    p.blob(
        [
            (cx - 20, 44),
            (cx - 20, 31),
            (cx - 12, 24),
            (cx, 22.5),
            (cx + 12, 24),
            (cx + 20, 31),
            (cx + 20, 44),
            (cx + 17, 35),
            (cx + 8, 30),
            (cx, 31),
            (cx - 8, 30),
            (cx - 17, 35),
        ],
        grey,
    )
    p.blob(
        [
            (cx - 18, 52),
            (cx - 15, 64),
            (cx - 7, 70),
            (cx, 71.5),
            (cx + 7, 70),
            (cx + 15, 64),
            (cx + 18, 52),
            (cx + 10, 61),
            (cx, 63),
            (cx - 10, 61),
        ],
        grey,
        shade(grey, 0.6),
        0.8,
    )
    eyes(
        p, skin, cy=45.5, dx=8, iris=(90, 70, 40), look=-0.9, lid=0.25, size=0.85
    )  # eyes on the board
    brows(p, cy=39.5, dx=8, colour=(90, 86, 82), width=1.7, tilt=0.3)
    nose(p, skin, cy=52, w=3, h=6, style="pointed")
    p.blob(
        [(cx - 6, 57.5), (cx, 56.5), (cx + 6, 57.5), (cx + 5, 59.5), (cx, 58.8), (cx - 5, 59.5)],
        grey,
        shade(grey, 0.6),
        0.6,
    )
    p.arc(cx, 60, 3.5, 1.2, 20, 160, INK, 0.9)
    # A white knight in front of his shoulder.
    k = (240, 236, 222)
    kx = cx + 30
    p.poly([(kx - 7, 100), (kx + 7, 100), (kx + 6, 96), (kx - 6, 96)], k)
    p.blob(
        [
            (kx - 5, 96),
            (kx - 4, 88),
            (kx - 6, 84),
            (kx - 1, 77),
            (kx + 3, 76),
            (kx + 6, 81),
            (kx + 5, 88),
            (kx + 4, 96),
        ],
        k,
    )
    p.ellipse(kx, 80, 0.8, 0.8, INK, None)
    return p.finish()


def quince():
    p = Pic(100)
    p.gradient((200, 220, 190), (120, 150, 120), glow=(245, 255, 235))
    for y in range(8, 100, 7):  # ledger lines
        p.line([(0, y), (100, y)], (90, 120, 100, 60), 0.5)
    p.line([(12, 0), (12, 100)], (200, 80, 80, 90), 0.6)
    skin = (242, 200, 162)
    cx = p.cx
    shoulders(p, (246, 246, 240), top=81, spread=44)  # white shirt
    for s in (-1, 1):
        p.poly([(cx + s * 1, 81), (cx + s * 9, 80), (cx + s * 6, 87)], (255, 255, 255), INK, 0.8)
        p.line([(cx + s * 16, 83), (cx + s * 21, 104)], (110, 40, 40), 2.2)  # braces
    p.poly(
        [(cx - 2.6, 84), (cx + 2.6, 84), (cx + 3.2, 104), (cx - 3.2, 104)], (30, 80, 60), INK, 0.6
    )
    p.poly([(cx - 3, 80.5), (cx + 3, 80.5), (cx + 2, 85), (cx - 2, 85)], (30, 80, 60), INK, 0.6)
    p.rrect(cx + 11, 88, cx + 19, 98, 1, (250, 250, 255), INK, 0.6)  # pocket with pens
    p.line([(cx + 13, 88), (cx + 13, 84)], (40, 60, 170), 1.2)
    p.line([(cx + 16.5, 88), (cx + 16.5, 85)], (200, 40, 40), 1.2)
    neck(p, skin, top=63, bottom=82, half=6.2)
    ears(p, skin, cy=47, dx=18, rx=3.7, ry=5.6)
    head(p, skin, cy=47, rx=17.5, ry=23, jaw=0.1)
    # A thin comb-over of brown hair.
    hair = (110, 84, 50)
    for k in range(6):
        y = 28 + k * 1.9
        p.arc(cx + 2, y + 6, 16 - k * 0.8, 6, 190, 350, hair, 1.3)
    for s in (-1, 1):
        p.blob([(cx + s * 17, 36), (cx + s * 18.5, 48), (cx + s * 16, 44)], hair, None)
    # The green accountant's visor.
    p.blob(
        [
            (cx - 23, 34),
            (cx - 10, 28),
            (cx, 27.2),
            (cx + 10, 28),
            (cx + 23, 34),
            (cx + 10, 38),
            (cx, 38.5),
            (cx - 10, 38),
        ],
        (40, 170, 90, 215),
        (20, 100, 50),
        1.0,
    )
    p.line(
        [(cx - 18, 31), (cx - 10, 28.5), (cx, 27.8), (cx + 10, 28.5), (cx + 18, 31)],
        (20, 100, 50),
        1.4,
        smooth=True,
    )
    # A pencil behind the ear, resting on it.
    p.line([(cx + 17.6, 40.6), (cx + 26, 44)], (245, 200, 40), 1.8)
    p.line([(cx + 26, 44), (cx + 28, 44.8)], (60, 50, 40), 1.0)
    p.line([(cx + 17.6, 40.6), (cx + 18.4, 40.9)], (240, 150, 150), 1.8)
    eyes(p, skin, cy=47, dx=7.5, iris=(90, 110, 80), size=0.75)
    # Round glasses.
    for s in (-1, 1):
        p.ellipse(cx + s * 7.5, 47, 6, 5.4, (220, 240, 255, 60), (40, 40, 45), 1.2)
        p.line([(cx + s * 13.4, 46), (cx + s * 18, 45)], (40, 40, 45), 1.0)
    p.arc(cx, 47.5, 2, 1.6, 200, 340, (40, 40, 45), 1.0)
    brows(p, cy=40, dx=7.5, colour=hair, width=1.2, tilt=-0.6)
    nose(p, skin, cy=54, w=2.5, h=5, style="hook")
    p.arc(cx, 60, 4, 1.3, 20, 160, INK, 1.0)  # a prim smile
    return p.finish()


def tuppence():
    p = Pic(100)
    p.gradient((96, 70, 120), (40, 26, 56), glow=(220, 200, 240))
    for x, y in [(14, 86), (86, 84), (10, 70), (90, 68)]:  # pennies
        p.ellipse(x, y, 5, 5, (200, 120, 60), (120, 60, 20), 0.9)
        p.ellipse(x, y, 3, 3, None, (230, 160, 90), 0.6)
    skin = (232, 200, 176)
    cx = p.cx
    coat = (34, 32, 40)
    shoulders(p, coat, top=82, spread=42)
    p.poly([(cx - 10, 82), (cx + 10, 82), (cx + 4, 104), (cx - 4, 104)], (236, 232, 220))
    for s in (-1, 1):
        p.poly([(cx + s * 10, 80), (cx + s * 18, 84), (cx + s * 5, 104)], (52, 50, 60), INK, 0.8)
    p.poly(
        [(cx - 3, 83), (cx + 3, 83), (cx + 2, 90), (cx - 2, 90)], (90, 20, 30), INK, 0.6
    )  # cravat
    neck(p, skin, top=66, bottom=83, half=5)
    ears(p, skin, cy=50, dx=16, rx=3.8, ry=6.2)
    head(p, skin, cy=49, rx=15.5, ry=23, jaw=0.0)
    # White mutton-chop whiskers.
    white = (240, 238, 232)
    for s in (-1, 1):
        p.blob(
            [
                (cx + s * 15.5, 42),
                (cx + s * 17.5, 54),
                (cx + s * 14, 66),
                (cx + s * 8, 69),
                (cx + s * 10, 60),
                (cx + s * 12, 50),
            ],
            white,
            (150, 150, 150),
            0.8,
        )
    for k in (-1, 1):  # wrinkles
        p.arc(cx + k * 11, 50, 2.5, 3, 90 - k * 90 - 35, 90 - k * 90 + 35, shade(skin, 0.7), 0.6)
    eyes(p, skin, cy=47, dx=6.5, iris=(70, 70, 90), lid=0.45, size=0.75)  # a shrewd squint
    brows(p, cy=41.5, dx=6.5, colour=white, bushy=True, tilt=0.6)
    nose(p, skin, cy=55, w=3.4, h=8, style="pointed")
    p.arc(cx + 1, 63.5, 3.5, 1.5, 200, 340, INK, 1.0)  # pursed, counting the cost
    # A tall black top hat with a purple band.
    hat = (24, 22, 28)
    p.blob(
        [
            (cx - 25, 31),
            (cx - 14, 27.5),
            (cx, 27),
            (cx + 14, 27.5),
            (cx + 25, 31),
            (cx + 14, 33.5),
            (cx, 34),
            (cx - 14, 33.5),
        ],
        hat,
    )
    p.poly([(cx - 14, 30), (cx - 15, 3), (cx + 15, 3), (cx + 14, 30)], hat)
    p.ellipse(cx, 3, 15, 2.4, shade(hat, 1.4))
    p.poly(
        [(cx - 14.2, 23), (cx + 14.2, 23), (cx + 14, 29), (cx - 14, 29)], (110, 60, 150), INK, 0.8
    )
    p.line([(cx - 9, 6), (cx - 9.5, 21)], (90, 90, 110), 1.0)  # sheen
    return p.finish()


def officer():
    p = Pic(100)
    p.gradient((70, 110, 190), (24, 40, 90), glow=(200, 220, 255))
    skin = (160, 102, 66)
    cx = p.cx
    navy = (26, 36, 70)
    shoulders(p, navy, top=80, spread=50)
    p.poly([(cx - 8, 80), (cx + 8, 80), (cx + 4, 104), (cx - 4, 104)], (220, 230, 245))
    p.poly([(cx - 2.5, 83), (cx + 2.5, 83), (cx + 3, 104), (cx - 3, 104)], (14, 16, 24), INK, 0.6)
    for s in (-1, 1):
        p.poly(
            [(cx + s * 8, 79), (cx + s * 17, 82), (cx + s * 5, 100)], shade(navy, 1.25), INK, 0.8
        )
        p.rrect(
            cx + s * 38 - 5, 82, cx + s * 38 + 5, 85, 1, (200, 200, 210), INK, 0.5
        )  # epaulettes
    p.rrect(cx + 13, 88, cx + 25, 92, 0.6, (230, 230, 240), INK, 0.6)  # number plate
    for i in range(3):
        p.line([(cx + 15.5 + i * 3.5, 89), (cx + 15.5 + i * 3.5, 91)], INK, 0.6)
    p.line([(cx - 20, 86), (cx - 14, 104)], (200, 200, 210), 1.0)  # whistle chain
    neck(p, skin, top=64, bottom=82, half=8.5)
    ears(p, skin, cy=49, dx=20.5, rx=3.8, ry=5.8)
    head(p, skin, cy=48, rx=20, ry=23, jaw=1.0)  # a square jaw
    for s in (-1, 1):  # cropped sides
        p.poly(
            [(cx + s * 19.5, 34), (cx + s * 20.5, 44), (cx + s * 18.5, 44), (cx + s * 17, 36)],
            (30, 24, 22),
        )
    eyes(p, skin, cy=47.5, dx=8.5, iris=(60, 40, 25), size=0.9)
    brows(p, cy=41.5, dx=8.5, colour=(30, 24, 22), width=2.0, tilt=0.5)
    nose(p, skin, cy=54.5, w=3.6, style="round")
    smile(p, cy=62.5, w=6.5, depth=2.4)
    # The police cap: dark crown, chequered band, black peak, silver badge.
    crown = (20, 28, 56)
    p.blob(
        [
            (cx - 24, 28),
            (cx - 26, 20),
            (cx - 14, 13),
            (cx, 12),
            (cx + 14, 13),
            (cx + 26, 20),
            (cx + 24, 28),
        ],
        crown,
    )
    p.poly([(cx - 22, 27), (cx + 22, 27), (cx + 21, 34), (cx - 21, 34)], (240, 240, 245), INK, 0.8)
    for i in range(11):  # the band's chequers
        x = cx - 22 + i * 4
        if i % 2 == 0:
            p.poly([(x, 27.3), (x + 4, 27.3), (x + 4, 30.5), (x, 30.5)], (20, 28, 56), None)
        else:
            p.poly([(x, 30.5), (x + 4, 30.5), (x + 4, 33.7), (x, 33.7)], (20, 28, 56), None)
    p.blob(
        [
            (cx - 21, 34),
            (cx - 10, 33.2),
            (cx, 33),
            (cx + 10, 33.2),
            (cx + 21, 34),
            (cx + 12, 39.5),
            (cx, 40.5),
            (cx - 12, 39.5),
        ],
        (12, 12, 16),
    )
    p.arc(cx, 36, 14, 2.5, 200, 340, (90, 90, 110), 0.8)  # shine on the peak
    star = [
        (
            cx + 6.5 * math.sin(math.radians(a)) * (1 if k % 2 == 0 else 0.45),
            20.5 - 6.5 * math.cos(math.radians(a)) * (1 if k % 2 == 0 else 0.45),
        )
        for k, a in enumerate(range(0, 360, 36))
    ]
    p.poly(star, (224, 224, 232), (90, 90, 100), 0.7)
    p.ellipse(cx, 20.5, 2.4, 2.4, (200, 170, 60), (90, 90, 100), 0.6)
    return p.finish()


def end_card():
    p = Pic(100)
    p.gradient((30, 30, 60), (10, 10, 24))
    for x, y, r in [
        (10, 12, 1.1),
        (86, 9, 1.3),
        (93, 40, 0.9),
        (6, 52, 1.0),
        (20, 90, 1.2),
        (88, 92, 1.0),
        (50, 6, 0.8),
        (72, 95, 0.8),
    ]:
        p.ellipse(x, y, r, r, (255, 240, 180), None)
    p.rrect(9, 22, 91, 78, 7, (0, 0, 0, 90), None)  # shadow
    p.rrect(7, 19, 89, 75, 7, (252, 244, 222), INK, 1.2)
    p.rrect(10, 22, 86, 72, 5, None, (220, 120, 70), 0.9)
    p.text(48, 41, "Goodbye!", 12.5, (190, 60, 50))
    p.text(48, 57, "see you soon", 7, (90, 70, 60))
    # A waving hand in the corner.
    hand = (246, 206, 170)
    hx, hy = 80, 80
    p.ellipse(hx, hy, 7, 6.5, hand)
    for a in (-60, -30, 0, 30):
        fx = hx + 9 * math.sin(math.radians(a))
        fy = hy - 9 * math.cos(math.radians(a))
        p.line(
            [(hx + 4 * math.sin(math.radians(a)), hy - 4 * math.cos(math.radians(a))), (fx, fy)],
            INK,
            3.6,
        )
        p.line(
            [(hx + 4 * math.sin(math.radians(a)), hy - 4 * math.cos(math.radians(a))), (fx, fy)],
            hand,
            2.0,
        )
    p.ellipse(hx, hy, 5.8, 5.3, hand, None)
    p.line([(hx - 6, hy + 1), (hx - 10.5, hy - 3.5)], INK, 3.6)
    p.line([(hx - 6, hy + 1), (hx - 10.5, hy - 3.5)], hand, 2.0)
    for k in (0, 1):
        p.arc(hx + 2, hy - 4, 13 + k * 3, 13 + k * 3, -80, -30, (255, 240, 180), 0.9)
    return p.finish()


PORTRAITS = {
    "ImageRumbold": rumbold,
    "ImageFenn": fenn,
    "ImageMarlowe": marlowe,
    "ImageAnsel": ansel,
    "ImageOrrin": orrin,
    "ImageOsric": osric,
    "ImageBertram": bertram,
    "ImageMrQuince": quince,
    "ImageOfficer": officer,
    "ImageHollis": hollis,
    "ImageMrTuppence": tuppence,
    "ImageEnd": end_card,
}
