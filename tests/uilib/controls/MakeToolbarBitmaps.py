#!/usr/bin/env python3
"""Writes the toolbar strips the toolbar tests load as resources: two 16x16 images side by side.

tb24.bmp (24-bit): light grey RGB(192,192,192) background with a red square in image 0 and a
blue square in image 1. tb32.bmp (32-bit, straight alpha): image 0 opaque green on its left
half and fully transparent on its right half; image 1 opaque blue.
"""
import struct
import sys


def bmp(width, height, bits, pixel):
    stride = ((width * bits + 31) // 32) * 4
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(width):
            b, g, r, a = pixel(x, y)
            row += bytes((b, g, r)) if bits == 24 else bytes((b, g, r, a))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return header + info + data


def pixel24(x, y):
    inside = 4 <= x % 16 < 12 and 4 <= y < 12
    if not inside:
        return (192, 192, 192, 255)
    return (0, 0, 255, 255) if x < 16 else (255, 0, 0, 255)


def pixel32(x, y):
    if x < 16:
        return (0, 255, 0, 255) if x < 8 else (0, 0, 0, 0)
    return (255, 0, 0, 255)


out = sys.argv[1]
with open(out + "/tb24.bmp", "wb") as f:
    f.write(bmp(32, 16, 24, pixel24))
with open(out + "/tb32.bmp", "wb") as f:
    f.write(bmp(32, 16, 32, pixel32))
