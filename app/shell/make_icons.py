#!/usr/bin/env python3
"""Draws the program's icons as .ico files: 32-bit pictures with an alpha channel.

Usage: make_icons.py <out folder>

Writes icon<id>.ico for the program icon (128: 16, 32 and 48 pixels), the toolbar icons
(211-217, 250: 24 pixels), the task-state icons (223, 225-228: 16 pixels) and the profile
button's icon (234: 16 pixels) and the Preferences pages' icons (246, 247, 249: 16, 32 and
48 pixels). Each glyph is a few filled shapes in a unit square, sampled
4 x 4 times per pixel for smooth edges. Only the standard library is used.
"""
import math
import os
import struct
import sys

SAMPLES = 4


# ---- shapes: each is a test (x, y) -> inside, over the unit square --------------------------

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            xa, ya = points[i]
            xb, yb = points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                hit = not hit
        return hit
    return inside


def stroke(points, width):
    """A polyline of the given width with round joins and ends."""
    half = width / 2.0

    def inside(x, y):
        for (xa, ya), (xb, yb) in zip(points, points[1:]):
            dx, dy = xb - xa, yb - ya
            t = ((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy)
            t = min(max(t, 0.0), 1.0)
            if (x - xa - t * dx) ** 2 + (y - ya - t * dy) ** 2 <= half * half:
                return True
        return False
    return inside


def gear(cx, cy, r_out, r_in, teeth, hole):
    def inside(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        if d < hole:
            return False
        a = (math.atan2(dy, dx) / (2 * math.pi) * teeth) % 1.0
        return d <= (r_out if 0.25 <= a < 0.75 else r_in)
    return inside


def rotated(shape, cx, cy, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return lambda x, y: shape(cx + (x - cx) * c + (y - cy) * s, cy - (x - cx) * s + (y - cy) * c)


# ---- glyphs: layers of (shape, (r, g, b)) painted in order ----------------------------------

def badge(fill, edge):
    """A round badge with a darker rim."""
    return [(circle(0.5, 0.5, 0.47), edge), (circle(0.5, 0.5, 0.40), fill)]


WHITE = (255, 255, 255)
GREEN, DARK_GREEN = (40, 170, 60), (20, 100, 30)
RED, DARK_RED = (215, 45, 40), (130, 20, 20)
BLUE, DARK_BLUE = (45, 110, 210), (20, 55, 130)
ORANGE, DARK_ORANGE = (245, 150, 30), (160, 85, 10)
GREY, DARK_GREY = (150, 150, 155), (70, 70, 75)

PLUS = [rect(0.42, 0.22, 0.58, 0.78), rect(0.22, 0.42, 0.78, 0.58)]
CROSS = [stroke([(0.32, 0.32), (0.68, 0.68)], 0.14), stroke([(0.68, 0.32), (0.32, 0.68)], 0.14)]

UP_ARROW = polygon([(0.5, 0.06), (0.92, 0.52), (0.66, 0.52), (0.66, 0.94), (0.34, 0.94), (0.34, 0.52),
                    (0.08, 0.52)])
DOWN_ARROW = polygon([(0.5, 0.94), (0.92, 0.48), (0.66, 0.48), (0.66, 0.06), (0.34, 0.06), (0.34, 0.48),
                      (0.08, 0.48)])
UP_ARROW_IN = polygon([(0.5, 0.14), (0.80, 0.46), (0.58, 0.46), (0.58, 0.87), (0.42, 0.87), (0.42, 0.46),
                       (0.20, 0.46)])
DOWN_ARROW_IN = polygon([(0.5, 0.86), (0.80, 0.54), (0.58, 0.54), (0.58, 0.13), (0.42, 0.13), (0.42, 0.54),
                         (0.20, 0.54)])


def program_icon():
    strip = [round_rect(0.06, 0.14, 0.94, 0.86, 0.10)]
    holes = []
    for i in range(4):
        x = 0.14 + i * 0.21
        holes.append(rect(x, 0.19, x + 0.10, 0.27))
        holes.append(rect(x, 0.73, x + 0.10, 0.81))
    layers = [(strip[0], DARK_BLUE), (round_rect(0.10, 0.18, 0.90, 0.82, 0.07), BLUE)]
    layers += [(h, WHITE) for h in holes]
    layers.append((polygon([(0.40, 0.34), (0.66, 0.50), (0.40, 0.66)]), WHITE))
    return layers


def converting(frame):
    layers = badge(BLUE, DARK_BLUE)
    arc = ring(0.5, 0.5, 0.30, 0.18)
    for k in range(8):
        a = math.radians(k * 45 + frame * 22.5)
        dot = circle(0.5 + 0.24 * math.cos(a), 0.5 + 0.24 * math.sin(a), 0.075)
        level = 255 if k % 2 == frame else 150
        layers.append((dot, (level, level, 255)))
    del arc
    return layers


def general_page():
    """A sheet with ticked boxes."""
    layers = [(round_rect(0.14, 0.04, 0.86, 0.96, 0.06), DARK_GREY), (round_rect(0.19, 0.09, 0.81, 0.91, 0.04), WHITE)]
    for y in (0.20, 0.45, 0.70):
        layers.append((rect(0.27, y, 0.39, y + 0.12), DARK_BLUE))
        layers.append((rect(0.29, y + 0.02, 0.37, y + 0.10), WHITE))
        layers.append((stroke([(0.28, y + 0.05), (0.33, y + 0.10), (0.41, y - 0.02)], 0.05), GREEN))
        layers.append((rect(0.46, y + 0.04, 0.74, y + 0.08), GREY))
    return layers


def dvd_page():
    """A disc with its rainbow sheen."""
    return [(circle(0.5, 0.5, 0.47), DARK_GREY), (circle(0.5, 0.5, 0.43), (205, 210, 225)),
            (ring(0.5, 0.5, 0.38, 0.30), (150, 175, 240)), (ring(0.5, 0.5, 0.30, 0.22), (245, 190, 120)),
            (circle(0.5, 0.5, 0.14), DARK_GREY), (circle(0.5, 0.5, 0.08), (0, 0, 0, 0))]


def encode_page():
    """A film frame feeding an arrow."""
    layers = [(round_rect(0.04, 0.18, 0.62, 0.82, 0.06), DARK_BLUE), (rect(0.14, 0.28, 0.52, 0.72), BLUE)]
    for y in (0.21, 0.73):
        for x in (0.08, 0.22, 0.36, 0.50):
            layers.append((rect(x, y, x + 0.07, y + 0.06), WHITE))
    layers.append((polygon([(0.60, 0.36), (0.78, 0.36), (0.78, 0.22), (0.98, 0.50), (0.78, 0.78), (0.78, 0.64),
                            (0.60, 0.64)]), GREEN))
    return layers


GLYPHS = {
    128: ([16, 32, 48], program_icon()),
    211: ([24], badge(GREEN, DARK_GREEN) + [(s, WHITE) for s in PLUS]),
    212: ([24], [(DOWN_ARROW, DARK_BLUE), (DOWN_ARROW_IN, BLUE)]),
    213: ([24], badge(RED, DARK_RED) + [(rect(0.22, 0.42, 0.78, 0.58), WHITE)]),
    214: ([24], [(UP_ARROW, DARK_BLUE), (UP_ARROW_IN, BLUE)]),
    215: ([24], [(circle(0.5, 0.5, 0.46), DARK_GREY), (circle(0.5, 0.5, 0.41), (215, 215, 225)),
                 (ring(0.5, 0.5, 0.30, 0.22), (180, 190, 235)), (circle(0.5, 0.5, 0.12), DARK_GREY),
                 (circle(0.5, 0.5, 0.07), (0, 0, 0, 0))]),
    216: ([24], badge(GREEN, DARK_GREEN) + [(polygon([(0.38, 0.26), (0.76, 0.5), (0.38, 0.74)]), WHITE)]),
    217: ([24], badge(RED, DARK_RED) + [(rect(0.32, 0.32, 0.68, 0.68), WHITE)]),
    250: ([24], [(gear(0.5, 0.5, 0.47, 0.36, 8, 0.0), DARK_GREY), (gear(0.5, 0.5, 0.41, 0.31, 8, 0.0), GREY),
                 (circle(0.5, 0.5, 0.15), DARK_GREY), (circle(0.5, 0.5, 0.10), (0, 0, 0, 0))]),
    223: ([16], [(circle(0.5, 0.5, 0.47), DARK_ORANGE), (circle(0.5, 0.5, 0.39), (255, 250, 235)),
                 (stroke([(0.5, 0.5), (0.5, 0.22)], 0.11), DARK_ORANGE),
                 (stroke([(0.5, 0.5), (0.72, 0.5)], 0.11), DARK_ORANGE)]),
    225: ([16], converting(0)),
    227: ([16], converting(1)),
    226: ([16], badge(RED, DARK_RED) + [(s, WHITE) for s in CROSS]),
    228: ([16], badge(GREEN, DARK_GREEN) + [(stroke([(0.27, 0.52), (0.44, 0.69), (0.74, 0.33)], 0.15), WHITE)]),
    234: ([16], [(round_rect(0.12, 0.04, 0.88, 0.96, 0.08), DARK_GREY),
                 (round_rect(0.19, 0.11, 0.81, 0.89, 0.05), WHITE)]
         + [(rect(0.29, y, 0.71, y + 0.08), BLUE) for y in (0.26, 0.44, 0.62)]),
    246: ([16, 32, 48], general_page()),
    247: ([16, 32, 48], dvd_page()),
    249: ([16, 32, 48], encode_page()),
}


def render(layers, size):
    """Rows of (r, g, b, a) bytes, top row first, alpha premultiplication left to the blit."""
    pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]
    for shape, colour in layers:
        erase = len(colour) == 4
        for py in range(size):
            row = pixels[py]
            for px in range(size):
                hits = 0
                for sy in range(SAMPLES):
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    for sx in range(SAMPLES):
                        if shape((px + (sx + 0.5) / SAMPLES) / size, y):
                            hits += 1
                if not hits:
                    continue
                cover = hits / float(SAMPLES * SAMPLES)
                r, g, b, a = row[px]
                if erase:
                    row[px] = (r, g, b, a * (1.0 - cover))
                    continue
                out_a = cover + a * (1.0 - cover)
                mixed = [(c * cover + old * a * (1.0 - cover)) / out_a for c, old in zip(colour, (r, g, b))]
                row[px] = (mixed[0], mixed[1], mixed[2], out_a)
    return [[tuple(int(round(v)) for v in (r, g, b)) + (int(round(a * 255)),) for r, g, b, a in row]
            for row in pixels]


def dib(pixels):
    """An icon image: BITMAPINFOHEADER, 32-bit BGRA rows bottom-up, then the AND mask."""
    size = len(pixels)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b''.join(bytes((b, g, r, a)) for row in reversed(pixels) for r, g, b, a in row)
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + bytes(mask)


def ico(images):
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b''
    for size, data in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for icon_id, (sizes, layers) in sorted(GLYPHS.items()):
        images = [(size, dib(render(layers, size))) for size in sizes]
        path = os.path.join(folder, 'icon%d.ico' % icon_id)
        with open(path + '.tmp', 'wb') as f:
            f.write(ico(images))
        os.replace(path + '.tmp', path)


if __name__ == '__main__':
    main()
