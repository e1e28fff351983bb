#!/usr/bin/env python3
"""Draws the application's icons and writes them as RGBA PNG files here.

    python3 app/icons/make_icons.py          # writes the files
    python3 app/icons/make_icons.py --check  # fails when a file differs

Python 3 standard library only; the output is identical on every run. The
pictures are our own; what is fixed is each icon's number, size and use:

    128  the application (window icon, About dialog)    48 x 48
    130  Add                                             32 x 32
    131  Start Stamping                                  48 x 48
    132  Add Folder                                      32 x 32
    133  the help button                                 32 x 32
    134  the password prompt                             32 x 32
    136  Remove                                          32 x 32
    137  Settings                                        32 x 32
    138  Stop Stamping                                   48 x 48

Every shape is a coverage function on the unit square (0..1 in x and y,
y downwards), sampled 4 x 4 times per pixel and composited over what was
drawn before.
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4


# ------------------------------------------------------------------ shapes
# Each shape answers whether a point (x, y) of the unit square is inside.

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, inner, outer):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        # Distance into the rounded corner, if the point lies in one.
        dx = max(x0 + radius - x, 0.0, x - (x1 - radius))
        dy = max(y0 + radius - y, 0.0, y - (y1 - radius))
        return dx * dx + dy * dy <= radius * radius
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def segment(x0, y0, x1, y1, width):
    """A stroke with round caps from (x0, y0) to (x1, y1)."""
    def inside(x, y):
        vx, vy = x1 - x0, y1 - y0
        t = ((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy)
        t = min(1.0, max(0.0, t))
        px, py = x0 + t * vx - x, y0 + t * vy - y
        return px * px + py * py <= (width / 2) ** 2
    return inside


def arc(cx, cy, r, width, start, end):
    """A stroke along a circle from angle start to end (degrees, clockwise on
    screen, 0 pointing right)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return (angle - start) % 360 <= (end - start) % 360
    return inside


def gear(cx, cy, root, tip, teeth):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        angle = math.atan2(y - cy, x - cx) * teeth / (2 * math.pi)
        on_tooth = (angle % 1.0) < 0.5
        return d <= (tip if on_tooth else root)
    return inside


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


# ------------------------------------------------------------------ canvas

class Canvas:
    def __init__(self, size):
        self.size = size
        # Straight (not premultiplied) colour and alpha, as floats.
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]

    def fill(self, shape, colour, opacity=1.0):
        r, g, b = (c / 255 for c in colour)
        n = self.size
        for py in range(n):
            for px in range(n):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        x = (px + (sx + 0.5) / SAMPLES) / n
                        y = (py + (sy + 0.5) / SAMPLES) / n
                        hits += shape(x, y)
                if hits:
                    a = opacity * hits / (SAMPLES * SAMPLES)
                    self.pixels[py][px] = over((r, g, b, a), self.pixels[py][px])

    def rows(self):
        """The PNG scanlines, each with filter byte 0."""
        rows = b""
        for row in self.pixels:
            rows += b"\x00" + bytes(
                channel for pixel in row for channel in to_bytes(pixel))
        return rows

    def header(self):
        return struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0)

    def png(self):
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", self.header()) +
                chunk(b"IDAT", zlib.compress(self.rows(), 9)) + chunk(b"IEND", b""))


def over(top, bottom):
    tr, tg, tb, ta = top
    br, bg, bb, ba = bottom
    a = ta + ba * (1 - ta)
    if a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda t, b: (t * ta + b * ba * (1 - ta)) / a
    return (mix(tr, br), mix(tg, bg), mix(tb, bb), a)


def to_bytes(pixel):
    r, g, b, a = pixel
    if a == 0:
        return (0, 0, 0, 0)
    return tuple(round(min(1.0, max(0.0, c)) * 255) for c in (r, g, b, a))


# ------------------------------------------------------------------ pictures

PAPER = (250, 250, 246)
EDGE = (96, 104, 120)
GREEN = (46, 160, 67)
RED = (206, 48, 48)
BLUE = (40, 104, 200)
FOLDER = (236, 184, 64)
FOLDER_DARK = (196, 140, 36)
WHITE = (255, 255, 255)


def page(canvas, x0=0.16, y0=0.06, x1=0.78, y1=0.94):
    canvas.fill(rect(x0, y0, x1, y1, 0.04), EDGE)
    canvas.fill(rect(x0 + 0.04, y0 + 0.04, x1 - 0.04, y1 - 0.04, 0.02), PAPER)
    for i in range(4):
        y = y0 + 0.18 + i * 0.12
        canvas.fill(rect(x0 + 0.12, y, x1 - 0.12, y + 0.035), (170, 176, 188))


def badge(canvas, colour, mark):
    """A round badge at the bottom right carrying a white mark."""
    canvas.fill(circle(0.7, 0.7, 0.27), WHITE)
    canvas.fill(circle(0.7, 0.7, 0.23), colour)
    canvas.fill(mark, WHITE)


def plus_mark():
    return union(rect(0.58, 0.665, 0.82, 0.735), rect(0.665, 0.58, 0.735, 0.82))


def application():
    """A page with a rubber stamp standing on it."""
    c = Canvas(48)
    page(c, 0.08, 0.06, 0.66, 0.94)
    c.fill(rect(0.42, 0.8, 0.94, 0.86, 0.02), RED)
    c.fill(rect(0.46, 0.66, 0.9, 0.8, 0.03), (140, 36, 36))
    c.fill(rect(0.62, 0.4, 0.74, 0.68), (120, 80, 48))
    c.fill(circle(0.68, 0.3, 0.13), (150, 98, 58))
    return c


def add():
    c = Canvas(32)
    page(c)
    badge(c, GREEN, plus_mark())
    return c


def add_folder():
    c = Canvas(32)
    c.fill(rect(0.06, 0.2, 0.44, 0.36, 0.04), FOLDER_DARK)
    c.fill(rect(0.06, 0.28, 0.9, 0.82, 0.05), FOLDER_DARK)
    c.fill(rect(0.09, 0.34, 0.87, 0.79, 0.04), FOLDER)
    badge(c, GREEN, plus_mark())
    return c


def remove():
    c = Canvas(32)
    page(c)
    badge(c, RED, rect(0.58, 0.665, 0.82, 0.735))
    return c


def settings():
    c = Canvas(32)
    c.fill(minus(gear(0.5, 0.5, 0.34, 0.46, 8), circle(0.5, 0.5, 0.15)), EDGE)
    c.fill(minus(circle(0.5, 0.5, 0.27), circle(0.5, 0.5, 0.15)), (150, 158, 172))
    return c


def help_mark():
    c = Canvas(32)
    c.fill(circle(0.5, 0.5, 0.47), BLUE)
    question = union(arc(0.5, 0.38, 0.14, 0.1, 180, 90),
                     segment(0.5, 0.52, 0.5, 0.6, 0.1),
                     circle(0.5, 0.75, 0.065))
    c.fill(question, WHITE)
    return c


def padlock():
    c = Canvas(32)
    shackle = union(arc(0.5, 0.38, 0.2, 0.1, 180, 0),
                    segment(0.3, 0.38, 0.3, 0.5, 0.1),
                    segment(0.7, 0.38, 0.7, 0.5, 0.1))
    c.fill(shackle, (150, 158, 172))
    c.fill(rect(0.16, 0.46, 0.84, 0.94, 0.07), FOLDER_DARK)
    c.fill(rect(0.2, 0.5, 0.8, 0.9, 0.05), FOLDER)
    c.fill(union(circle(0.5, 0.64, 0.075), rect(0.465, 0.64, 0.535, 0.8)), EDGE)
    return c


def start():
    c = Canvas(48)
    c.fill(circle(0.5, 0.5, 0.46), GREEN)
    c.fill(polygon([(0.4, 0.28), (0.74, 0.5), (0.4, 0.72)]), WHITE)
    return c


def stop():
    c = Canvas(48)
    c.fill(circle(0.5, 0.5, 0.46), RED)
    c.fill(rect(0.32, 0.32, 0.68, 0.68, 0.04), WHITE)
    return c


ICONS = {
    128: application,
    130: add,
    131: start,
    132: add_folder,
    133: help_mark,
    134: padlock,
    136: remove,
    137: settings,
    138: stop,
}


def decoded(png):
    """The header and scanlines of a PNG file this script wrote."""
    position, header, data = 8, b"", b""
    while position < len(png):
        length, kind = struct.unpack(">I4s", png[position:position + 8])
        body = png[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            data += body
        position += 12 + length
    return header, zlib.decompress(data)


def main():
    check = sys.argv[1:] == ["--check"]
    stale = []
    for number, draw in ICONS.items():
        path = os.path.join(HERE, f"{number}.png")
        canvas = draw()
        if check:
            # Pixels, not bytes: another zlib may compress them differently.
            with open(path, "rb") as committed:
                if decoded(committed.read()) != (canvas.header(), canvas.rows()):
                    stale.append(path)
        else:
            with open(path, "wb") as out:
                out.write(canvas.png())
    for path in stale:
        print(f"{path} is not what make_icons.py draws")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
