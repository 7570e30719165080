#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the GIF pictures of samples/, one for each depth the viewer makes
of a GIF: an 8-bit aurora with 256 colours (GIF89a, behind a comment
extension), a 16-colour mosaic shown at 4 bits (GIF87a) and a 2-colour
Truchet tiling shown at 1 bit. Bytes are written by hand; standard library
only.

Usage: python3 tools/samples/make_gif.py [OUTPUT_DIR]
"""
import math
import os
import struct
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "samples")


def lzw(min_code_size, pixels):
    """GIF LZW: codes least significant bit first, a clear code first and
    whenever the table is full, the end code last."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out = bytearray()
    acc = bits = 0
    width = min_code_size + 1
    next_code = end + 1
    table = {}

    def put(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    put(clear)
    w = pixels[0]
    for p in pixels[1:]:
        key = (w, p)
        if key in table:
            w = table[key]
            continue
        put(w)
        if next_code < 4096:
            table[key] = next_code
            # The decoder adds this entry one code later, so the width grows
            # once the entry after 2^width - 1 exists.
            if next_code == (1 << width) and width < 12:
                width += 1
            next_code += 1
        else:
            put(clear)
            table.clear()
            width = min_code_size + 1
            next_code = end + 1
        w = p
    put(w)
    put(end)
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    return b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\0"


def write_gif(name, version, width, height, palette, pixels, comment=None):
    size_bits = max(1, (len(palette) - 1).bit_length())
    palette = list(palette) + [(0, 0, 0)] * ((1 << size_bits) - len(palette))
    head = version + struct.pack("<HHBBB", width, height, 0x80 | (size_bits - 1), 0, 0)
    table = b"".join(bytes(c) for c in palette)
    ext = b""
    if comment:
        ext = b"\x21\xfe" + sub_blocks(comment.encode("ascii"))
    min_code_size = max(2, size_bits)
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    data = bytes([min_code_size]) + sub_blocks(lzw(min_code_size, pixels))
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(head + table + ext + image + data + b"\x3b")


def aurora():
    """Curtains of green light with pink upper edges over a night sky, in
    256 colours from the sky's navy to the curtains' brightest green."""
    w, h = 360, 240
    palette = []
    for i in range(256):
        t = i / 255
        if t < 0.5:  # sky into the curtains' dark green
            u = t / 0.5
            palette.append((int(6 + 4 * u), int(10 + 120 * u * u), int(32 + 30 * u - 20 * u * u)))
        else:  # green into a pale green, then pink at the very top
            u = (t - 0.5) / 0.5
            palette.append((int(10 + 220 * max(0.0, u - 0.6) / 0.4), int(130 + 120 * min(1.0, u * 1.4)),
                            int(42 + 120 * max(0.0, u - 0.7) / 0.3)))
    pixels = bytearray()
    for y in range(h):
        for x in range(w):
            edge = 150 + 35 * math.sin(x / 47.0) + 18 * math.sin(x / 13.0 + 1.3)
            ray = 0.55 + 0.45 * math.sin(x / 3.3 + 3 * math.sin(x / 29.0)) ** 2
            d = edge - y  # above the lower edge of the curtain
            if d < 0:
                glow = max(0.0, 1.0 + d / 6.0)
            else:
                glow = math.exp(-d / (55 + 25 * math.sin(x / 61.0)))
            sky = 0.16 * (1 - y / h)
            value = sky + (1 - sky) * glow * ray
            star = (x * 73856093 ^ y * 19349663) % 997 == 0
            if star and glow < 0.3:
                value = 0.9
            pixels.append(max(0, min(255, int(value * 255))))
    write_gif("20-aurora.gif", b"GIF89a", w, h, palette, pixels, comment="Vistrel sample: aurora")


def mosaic():
    """Hexagon-ish tiles in 16 warm and cool colours."""
    w, h = 320, 256
    palette = [(230, 57, 70), (241, 250, 238), (168, 218, 220), (69, 123, 157), (29, 53, 87),
               (244, 162, 97), (233, 196, 106), (42, 157, 143), (38, 70, 83), (231, 111, 81),
               (255, 183, 3), (251, 133, 0), (2, 48, 71), (33, 158, 188), (142, 202, 230), (20, 20, 24)]
    pixels = bytearray()
    cell = 32
    for y in range(h):
        row = y // cell
        for x in range(w):
            shifted = x + (cell // 2 if row % 2 else 0)
            col = shifted // cell
            fx, fy = shifted % cell - cell / 2, y % cell - cell / 2
            if abs(fx) + abs(fy) > cell * 0.46 or max(abs(fx), abs(fy)) > cell * 0.44:
                pixels.append(15)  # grout
            else:
                pixels.append((col * 5 + row * 3 + (col * row) % 4) % 15)
    write_gif("21-mosaic.gif", b"GIF87a", w, h, palette, pixels)


def truchet():
    """Quarter circles in tiles turned at random: a maze of arcs in 2 colours."""
    w, h = 288, 288
    tile = 24
    seed = 12345
    turns = []
    for _ in range((w // tile) * (h // tile)):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        turns.append((seed >> 16) & 1)
    pixels = bytearray()
    for y in range(h):
        for x in range(w):
            tx, ty = x // tile, y // tile
            fx, fy = x % tile + 0.5, y % tile + 0.5
            if turns[ty * (w // tile) + tx]:
                fx = tile - fx
            d1 = math.hypot(fx, fy)
            d2 = math.hypot(tile - fx, tile - fy)
            on = abs(d1 - tile / 2) < 2.5 or abs(d2 - tile / 2) < 2.5
            pixels.append(1 if on else 0)
    write_gif("22-truchet.gif", b"GIF89a", w, h, [(16, 24, 48), (250, 240, 210)], pixels)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    aurora()
    mosaic()
    truchet()
