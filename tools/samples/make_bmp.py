#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the BMP pictures of samples/: an 8-bit sunset, a 24-bit spectrum,
a large RLE8 picture to scroll over, and a 1-bit OS/2 bitmap."""
import math
import os
import struct
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "samples")


def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def write_bmp(name, width, height, bits, colors, pixels, compression=0):
    """colors: list of (r, g, b); pixels: the packed pixel data, bottom row first."""
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colors)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       len(colors), 0)
    off = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(head + info + table + pixels)


def sunset():
    w, h = 320, 200
    colors = []
    for i in range(256):
        t = i / 255
        colors.append((int(255 * min(1, 0.2 + 1.1 * t)), int(200 * t * t), int(120 * (1 - t) + 40)))
    rows = []
    for y in range(h):  # y = 0 is the bottom row
        line = bytearray()
        for x in range(w):
            sky = int(255 * y / (h - 1))
            dx, dy = x - w / 2, y - 70
            if dx * dx + dy * dy < 45 * 45:
                sky = 255
            if y < 50:  # the sea, with ripples of the sun
                ripple = abs(dx) < 50 - y / 2 and (x + 3 * y) % 9 < 4
                sky = 230 if ripple else 20 + y
            line.append(min(255, sky))
        line += bytes(row_bytes(w, 8) - w)
        rows.append(bytes(line))
    write_bmp("10-sunset.bmp", w, h, 8, colors, b"".join(rows))


def spectrum():
    w, h = 256, 160
    rows = []
    for y in range(h):
        line = bytearray()
        for x in range(w):
            hue = x / w * 6
            light = y / (h - 1)
            c = [max(0, min(1, abs((hue + k) % 6 - 3) - 1)) for k in (0, 4, 2)]
            r, g, b = (int(255 * (v * light + (1 - light) * 0.5 * v)) for v in c)
            line += bytes((b, g, r))
        line += bytes(row_bytes(w, 24) - 3 * w)
        rows.append(bytes(line))
    write_bmp("11-spectrum.bmp", w, h, 24, [], b"".join(rows))


def rle8_row(values):
    out = bytearray()
    i = 0
    while i < len(values):
        j = i
        while j < len(values) and j - i < 255 and values[j] == values[i]:
            j += 1
        out += bytes((j - i, values[i]))
        i = j
    return bytes(out + b"\x00\x00")


def big_rings():
    w, h = 1400, 1000
    colors = [(int(128 + 127 * math.sin(i / 8)), int(128 + 127 * math.sin(i / 11 + 2)),
               int(128 + 127 * math.sin(i / 13 + 4))) for i in range(64)]
    data = bytearray()
    for y in range(h):
        values = []
        for x in range(w):
            d = math.hypot(x - 500, y - 400) + 0.6 * math.hypot(x - 1100, y - 700)
            values.append(int(d / 24) % 64)
        data += rle8_row(values)
    data += b"\x00\x01"
    write_bmp("12-rings-rle8.bmp", w, h, 8, colors, bytes(data), compression=1)


def os2_mono():
    w, h = 240, 160
    rows = []
    for y in range(h):
        bits = 0
        line = bytearray()
        for x in range(w):
            on = ((x // 20) + (y // 20)) % 2 == 0 or abs(math.hypot(x - 120, y - 80) - 60) < 4
            bits = (bits << 1) | (1 if on else 0)
            if x % 8 == 7:
                line.append(bits)
                bits = 0
        line += bytes(row_bytes(w, 1) - len(line))
        rows.append(bytes(line))
    pixels = b"".join(rows)
    core = struct.pack("<IHHHH", 12, w, h, 1, 1)
    table = bytes((40, 20, 10)) + bytes((200, 230, 250))  # blue, green, red
    off = 14 + 12 + 6
    head = struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off)
    with open(os.path.join(OUT, "13-os2-mono.bmp"), "wb") as f:
        f.write(head + core + table + pixels)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    sunset()
    spectrum()
    big_rings()
    os2_mono()
