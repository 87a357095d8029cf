#!/usr/bin/env python3
"""Paints Skin.png, the atlas of Kinovar's window frame, from the rectangles of Skin.inf.

Usage: make_skin_png.py <Skin.inf> <Lacquera.thm> <out.png>

Every piece lands where Skin.inf says it is; what is painted there follows from the section
and key (frame tiles, caption buttons and their states, status-bar pieces, the status icon,
the size grip). The caption takes the theme's [CommandBar] Background colours. Only the
standard library is used (zlib and struct write the PNG).
"""
import configparser
import struct
import sys
import zlib


def read_ini(path):
    ini = configparser.ConfigParser(interpolation=None, comment_prefixes=(';',), inline_comment_prefixes=None,
                                    strict=False)
    ini.optionxform = str
    with open(path, encoding='latin-1') as f:
        ini.read_file(f)
    return ini


def ints(text):
    return [int(v) for v in text.replace(',', ' ').split()]


def colour(text):
    t = text.strip().lstrip('#')
    return (int(t[0:2], 16), int(t[2:4], 16), int(t[4:6], 16))


def colour_pair(text):
    parts = [p for p in text.split(';') if p.strip()]
    return colour(parts[0]), colour(parts[-1])


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


class Atlas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[(0, 0, 0, 0)] * width for _ in range(height)]

    def put(self, x, y, rgb, a=255):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = (rgb[0], rgb[1], rgb[2], a)

    def fill(self, x, y, w, h, rgb, a=255):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, rgb, a)

    def png(self):
        raw = b''.join(b'\0' + b''.join(struct.pack('4B', *p) for p in row) for row in self.px)

        def chunk(kind, data):
            return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

        header = struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0)
        return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) + \
            chunk(b'IEND', b'')


TILES = ('TopLeft', 'TopMiddle', 'TopRight', 'MiddleRight', 'BottomRight', 'BottomMiddle', 'BottomLeft',
         'MiddleLeft')
STATES = ('Normal', 'Hot', 'Pushed', 'Disabled')


def frame_box(section):
    rects = [ints(section[t]) for t in TILES if t in section]
    left = min(r[0] for r in rects)
    top = min(r[1] for r in rects)
    right = max(r[0] + r[2] for r in rects)
    bottom = max(r[1] + r[3] for r in rects)
    tl, tr = ints(section['TopLeft']), ints(section['TopRight'])
    return left, top, right, bottom, max(tl[3], tr[3])


def paint_frame(atlas, section, caption, border, body, rounded):
    left, top, right, bottom, caption_h = frame_box(section)
    for y in range(top, bottom):
        row = y - top
        if row < caption_h:
            rgb = mix(caption[0], caption[1], row / max(1, caption_h - 1))
        else:
            rgb = body
        atlas.fill(left, y, right - left, 1, rgb)
    # The outer line and the line under the caption's highlight.
    atlas.fill(left, top, right - left, 1, border)
    atlas.fill(left, bottom - 1, right - left, 1, border)
    atlas.fill(left, top, 1, bottom - top, border)
    atlas.fill(right - 1, top, 1, bottom - top, border)
    atlas.fill(left + 1, top + 1, right - left - 2, 1, mix(caption[0], (255, 255, 255), 0.35))
    if not rounded:
        return
    # Rounded top corners: pixels outside a radius-7 arc are clear, the arc itself is the line.
    r = 7
    for dy in range(r):
        for dx in range(r):
            cx, cy = r - dx - 0.5, r - dy - 0.5
            d = (cx * cx + cy * cy) ** 0.5
            for x in (left + dx, right - 1 - dx):
                if d > r:
                    atlas.put(x, top + dy, (0, 0, 0), 0)
                elif d > r - 1.3:
                    atlas.put(x, top + dy, border)


def glyph(atlas, kind, x, y, w, h, rgb, a):
    cx, cy = x + w // 2, y + h // 2
    if kind.startswith('Minimize'):
        atlas.fill(cx - 4, cy + 3, 9, 2, rgb, a)
    elif kind.startswith('Maximize'):
        atlas.fill(cx - 4, cy - 4, 9, 2, rgb, a)
        atlas.fill(cx - 4, cy - 4, 1, 9, rgb, a)
        atlas.fill(cx + 4, cy - 4, 1, 9, rgb, a)
        atlas.fill(cx - 4, cy + 4, 9, 1, rgb, a)
    elif kind.startswith('Restore'):
        atlas.fill(cx - 2, cy - 5, 7, 2, rgb, a)
        atlas.fill(cx + 4, cy - 5, 1, 6, rgb, a)
        atlas.fill(cx - 4, cy - 2, 7, 2, rgb, a)
        atlas.fill(cx - 4, cy - 2, 1, 7, rgb, a)
        atlas.fill(cx + 2, cy - 2, 1, 7, rgb, a)
        atlas.fill(cx - 4, cy + 4, 7, 1, rgb, a)
    elif kind.startswith('Close'):
        for i in range(-4, 5):
            for t in (0, 1):
                atlas.put(cx + i + t, cy + i, rgb, a)
                atlas.put(cx - i + t, cy + i, rgb, a)


def paint_button(atlas, name, section):
    close = name.startswith('Close')
    plates = {
        'Normal': ((255, 255, 255), 36),
        'Hot': ((232, 64, 56), 235) if close else ((255, 255, 255), 110),
        'Pushed': ((150, 24, 20), 245) if close else ((16, 40, 72), 170),
        'Disabled': ((255, 255, 255), 16),
    }
    for state in STATES:
        if state not in section:
            continue
        x, y, w, h = ints(section[state])
        rgb, a = plates[state]
        atlas.fill(x + 1, y, w - 2, h, rgb, a)
        atlas.fill(x, y + 1, w, h - 2, rgb, a)
        if state == 'Disabled':
            glyph(atlas, name, x, y, w, h, (200, 208, 220), 110)
        else:
            glyph(atlas, name, x, y, w, h, (255, 255, 255), 255)


def paint_status(atlas, name, rect, top, bottom, line):
    x, y, w, h = rect
    for row in range(h):
        atlas.fill(x, y + row, w, 1, mix(top, bottom, row / max(1, h - 1)))
    atlas.fill(x, y, w, 1, line)
    if name.startswith('Statusbar.Left'):
        atlas.fill(x, y, 1, h, line)
    if name.startswith('Statusbar.Right'):
        atlas.fill(x + w - 1, y, 1, h, line)


def main():
    skin, theme, out = sys.argv[1:4]
    inf = read_ini(skin)
    thm = read_ini(theme)
    # The caption runs from the theme's caption colour down to the command bar's first colour,
    # where the bar below it begins.
    caption = (colour_pair(thm['Window']['CaptionBackground'])[0], colour_pair(thm['CommandBar']['Background'])[0])
    border = colour(thm['Window']['Border'])
    bar_top, bar_bottom = colour(thm['CommandBar']['BarStart']), colour(thm['CommandBar']['BarEnd'])
    bar_line = colour(thm['ToolBar']['SeparatorDark'])

    # The atlas is as large as the largest rectangle needs.
    width = height = 1
    for name in inf.sections():
        for key, value in inf[name].items():
            if key in ('Margins',) or 'Thickness' in key or 'Corners' in key or 'SizingMargins' in key:
                continue
            v = ints(value) if all(c in '0123456789, -' for c in value) else []
            if len(v) == 4:
                width, height = max(width, v[0] + v[2]), max(height, v[1] + v[3])
    atlas = Atlas(width, height)

    paint_frame(atlas, inf['Framework'], caption, border, caption[1], True)
    if inf.has_section('Framework.FullScreen'):
        paint_frame(atlas, inf['Framework.FullScreen'], caption, border, caption[1], False)
    for name in inf.sections():
        section = inf[name]
        if name.endswith(' Button'):
            paint_button(atlas, name, section)
        elif name.startswith('Statusbar.') and name.endswith(' Image') and 'Normal' in section:
            rect = ints(section['Normal'])
            if name.startswith('Statusbar.Separator'):
                x, y, w, h = rect
                atlas.fill(x, y, 1, h, bar_line)
                atlas.fill(x + 1, y, w - 1, h, (255, 255, 255))
            else:
                paint_status(atlas, name, rect, bar_top, bar_bottom, bar_line)
        elif name == 'StatusBarImage':
            x, y, w, h = ints(section['Normal'])
            # A film frame: a dark strip with sprocket holes and a light picture window.
            atlas.fill(x + 1, y + 2, w - 2, h - 4, border)
            for hx in range(x + 2, x + w - 2, 3):
                atlas.fill(hx, y + 3, 2, 1, (255, 255, 255))
                atlas.fill(hx, y + h - 4, 2, 1, (255, 255, 255))
            atlas.fill(x + 3, y + 5, w - 6, h - 10, caption[1])
        elif name.startswith('SizeHandle.') and 'Normal' in section:
            x, y, w, h = ints(section['Normal'])
            for i in range(3):
                for j in range(i + 1):
                    gx, gy = x + w - 3 - 3 * j, y + h - 3 - 3 * (i - j)
                    atlas.fill(gx, gy, 2, 2, border)
    with open(out, 'wb') as f:
        f.write(atlas.png())


if __name__ == '__main__':
    main()
