#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the TGA pictures of samples/, one kind of TGA file each:
  40-polar-night.tga  24-bit true colour, run-length, origin bottom left
  41-arcs.tga         8-bit colour-mapped, run-length, a map of 16-bit entries from index 16, origin top left
  42-dunes.tga        16-bit true colour (five bits a channel), raw, origin top left, an image ID
Standard library only; every byte is written here."""
import math
import os
import struct
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "samples")

TYPE_MAPPED, TYPE_TRUE_COLOR = 1, 2
RLE = 8
ORIGIN_TOP = 0x20
FOOTER = b"\0" * 8 + b"TRUEVISION-XFILE.\0"


def header(image_type, width, height, depth, descriptor=0, image_id=b"", first=0, length=0, entry_bits=0):
    return struct.pack("<BBBHHBHHHHBB", len(image_id), 1 if length else 0, image_type, first, length,
                       entry_bits, 0, 0, width, height, depth, descriptor) + image_id


def rle(values, width):
    """values: a list of pixel values (bytes objects), all rows in file order.
    Runs of equal values become run packets, the rest raw packets. Each row
    is coded on its own: packets may run on across row ends, but not every
    reader takes that."""
    return b"".join(rle_row(values[y:y + width]) for y in range(0, len(values), width))


def rle_row(values):
    out = bytearray()
    i, n = 0, len(values)
    while i < n:
        run = 1
        while i + run < n and run < 128 and values[i + run] == values[i]:
            run += 1
        if run > 1:
            out.append(0x80 | (run - 1))
            out += values[i]
            i += run
            continue
        start = i
        while i < n and i - start < 128 and (i + 1 >= n or values[i + 1] != values[i]):
            i += 1
        if i == start:
            i += 1
        out.append(i - start - 1)
        for v in values[start:i]:
            out += v
    return bytes(out)


def clamp(v):
    return max(0, min(255, int(v)))


def noise(x, y):
    """A repeatable hash in 0..1, for stars and grain."""
    h = (x * 374761393 + y * 668265263) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return (h ^ (h >> 16)) / 0xFFFFFFFF


def polar_night():
    w, h = 320, 200
    horizon = 58
    values = []
    for y in range(h):  # y = 0 is the bottom row: the file starts at the lower left
        for x in range(w):
            ridge = horizon + 18 * math.sin(x / 37.0) + 9 * math.sin(x / 11.0 + 1.3) + 6 * math.sin(x / 5.3)
            if y < ridge - 20:
                # The lake: the sky's light, dimmed, in flat bands.
                band = int((ridge - 20 - y) / 6)
                r, g, b = 4, 20 + 6 * (band % 3), 34 + 4 * (band % 2)
            elif y < ridge:
                r, g, b = 6, 8, 14  # the mountains, one flat colour
            else:
                t = (y - horizon) / (h - horizon)
                r, g, b = 10 + 10 * t, 20 + 10 * (1 - t), 45 + 50 * t
                curtain = math.sin(x / 23.0 + 3 * math.sin(y / 31.0)) * 0.5 + 0.5
                glow = math.exp(-((y - 120 - 25 * math.sin(x / 53.0)) / 22.0) ** 2) * curtain
                r += 120 * glow * max(0, t - 0.55) * 3
                g += 210 * glow
                b += 90 * glow
                if noise(x, y) > 0.996:
                    r, g, b = 255, 255, 230
            values.append(bytes((clamp(b), clamp(g), clamp(r))))
    data = header(TYPE_TRUE_COLOR + RLE, w, h, 24) + rle(values, w) + FOOTER
    with open(os.path.join(OUT, "40-polar-night.tga"), "wb") as f:
        f.write(data)


def rgb555(r, g, b):
    return struct.pack("<H", ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))


def arcs():
    w = h = 256
    first, colors = 16, 48
    # Three families of colour (terracotta, ochre, teal), sixteen shades each.
    entries = bytearray()
    for family in ((200, 90, 50), (230, 180, 70), (40, 140, 150)):
        for k in range(16):
            s = 0.35 + 0.65 * k / 15
            entries += rgb555(clamp(family[0] * s), clamp(family[1] * s), clamp(family[2] * s))
    tile = 32
    values = []
    for y in range(h):  # y = 0 is the top row
        for x in range(w):
            tx, ty = x // tile, y // tile
            u, v = (x % tile) / tile, (y % tile) / tile
            if noise(tx, ty) > 0.5:  # the tile turned a quarter
                u = 1 - u
            d = min(math.hypot(u, v), math.hypot(1 - u, 1 - v))
            ring = abs(d - 0.5)
            if ring < 0.12:
                family, shade = (tx + ty) % 2, 15 - int(ring / 0.12 * 10)
            else:
                family, shade = 2, 3 + int(4 * noise(tx * 7 + 1, ty * 5 + 2))
            values.append(bytes((first + family * 16 + shade,)))
    data = (header(TYPE_MAPPED + RLE, w, h, 8, ORIGIN_TOP, first=first, length=colors, entry_bits=16) + entries +
            rle(values, w) + FOOTER)
    with open(os.path.join(OUT, "41-arcs.tga"), "wb") as f:
        f.write(data)


BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def dunes():
    w, h = 300, 200
    out = bytearray()
    for y in range(h):  # y = 0 is the top row
        for x in range(w):
            sky_line = 95 + 12 * math.sin(x / 45.0 + 0.5)
            if y < sky_line:
                t = y / sky_line
                r, g, b = 70 + 150 * t, 120 + 90 * t, 200 - 40 * t
                sun = math.hypot(x - 220, y - 55)
                if sun < 22:
                    r, g, b = 255, 240, 190
                elif sun < 40:
                    f = (40 - sun) / 18
                    r, g, b = r + (255 - r) * f * 0.6, g + (230 - g) * f * 0.5, b + (170 - b) * f * 0.4
            else:
                # Ridges: the sunny slope brightens up to the crest, then the
                # lee side drops into shadow.
                near = (y - sky_line) / (h - sky_line)
                phase = x / 34.0 + 1.2 * math.sin(y / 15.0 + x / 80.0) + y / (6.0 + 10 * (1 - near))
                slope = (phase / (2 * math.pi)) % 1.0
                light = 0.62 + 0.42 * slope if slope < 0.82 else 0.5
                light *= 0.9 + 0.15 * near
                r, g, b = 228 * light, 160 * light, 92 * light
            # Ordered dither hides the steps of five bits a channel.
            d = (BAYER[y % 4][x % 4] - 7.5) / 2
            out += rgb555(clamp(r + d), clamp(g + d), clamp(b + d))
    data = header(TYPE_TRUE_COLOR, w, h, 16, ORIGIN_TOP, image_id=b"Vistrel sample: dunes") + bytes(out) + FOOTER
    with open(os.path.join(OUT, "42-dunes.tga"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    polar_night()
    arcs()
    dunes()
