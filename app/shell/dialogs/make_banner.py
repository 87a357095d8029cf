#!/usr/bin/env python3
"""Draws the about page's 400 x 100 banner and writes it as a GIF (argument: output path).

A blue gradient with a film strip along the top and bottom edges. The palette's first 64
entries are the gradient, entry 64 the strip and entry 65 its holes."""
import struct
import sys

WIDTH, HEIGHT = 400, 100
STRIP = 12           # height of each film strip
HOLE_W, HOLE_H, HOLE_STEP = 8, 6, 20

def palette():
    colours = []
    for i in range(64):
        t = i / 63.0
        colours.append((int(0x1A + t * (0x3C - 0x1A)), int(0x2A + t * (0x7C - 0x2A)), int(0x6E + t * (0xD8 - 0x6E))))
    colours.append((0x20, 0x20, 0x28))   # strip
    colours.append((0xF0, 0xF0, 0xF0))   # holes
    while len(colours) < 256:
        colours.append((0, 0, 0))
    return colours

def pixel(x, y):
    in_top = y < STRIP
    in_bottom = y >= HEIGHT - STRIP
    if in_top or in_bottom:
        top = (STRIP - HOLE_H) // 2 if in_top else HEIGHT - STRIP + (STRIP - HOLE_H) // 2
        if top <= y < top + HOLE_H and (x % HOLE_STEP) >= (HOLE_STEP - HOLE_W) // 2 and \
                (x % HOLE_STEP) < (HOLE_STEP - HOLE_W) // 2 + HOLE_W:
            return 65
        return 64
    return min(63, x * 64 // WIDTH)

def lzw(indices):
    """Codes of 9 bits only: a clear code before the table would need 10."""
    clear, end = 256, 257
    out, acc, bits = bytearray(), 0, 0
    def put(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += 9
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    for n, value in enumerate(indices):
        if n % 250 == 0:
            put(clear)
        put(value)
    put(end)
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)

def main():
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", WIDTH, HEIGHT, 0xF7, 0, 0)   # global table of 256 entries
    for r, g, b in palette():
        data += bytes((r, g, b))
    data += b"," + struct.pack("<HHHHB", 0, 0, WIDTH, HEIGHT, 0)
    data += bytes((8,))
    body = lzw([pixel(x, y) for y in range(HEIGHT) for x in range(WIDTH)])
    for i in range(0, len(body), 255):
        chunk = body[i:i + 255]
        data += bytes((len(chunk),)) + chunk
    data += b"\x00;"
    with open(sys.argv[1], "wb") as f:
        f.write(data)

if __name__ == "__main__":
    main()
